// Writes every bitmap of the application: the transport, mute, solo and
// clear button images, the background tile, the logo and the two
// key-coloured images beside it, as uncompressed Windows bitmaps, and the
// application icon as PNG images of the sizes a desktop asks for.
//
// usage: make-bitmaps <folder>           writes the files into the folder
//        make-bitmaps --check <folder>   compares the folder's files with
//                                        what this program makes; exit 1 on
//                                        a difference
//
// The output depends on nothing but this program, so the same bytes come
// out of every run and the committed files can be checked against it.
#include "tools/bitmaps/canvas.h"
#include "tools/bitmaps/image_files.h"
#include "tools/bitmaps/palette.h"
#include "tools/bitmaps/stroke_font.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace bitmaps;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The colours of the whole set.
const Rgb kInk = Hex(0x262B33);        // symbols and text
const Rgb kInkSoft = Hex(0x5B636E);    // secondary text, dimmed symbols
const Rgb kAccent = Hex(0x2A6AD9);     // blue of the brand and of live states
const Rgb kAccentLight = Hex(0x6FA8FF);
const Rgb kAmber = Hex(0xF2AE22);      // solo
const Rgb kAmberLight = Hex(0xFFD46B);
const Rgb kAmberDark = Hex(0xB77A06);
const Rgb kRed = Hex(0xD93B3B);        // mute
const Rgb kFace = Hex(0xF0F0F0);       // face of the buttons that show the small images
const Rgb kOffWhite = Hex(0xF4F6F9);

// ---------------------------------------------------------------------------
// Background tile. The form copies it every (width - 1, height - 1) pixels,
// each tile's last column and row covered by the next one, so the texture
// repeats with that period and the last column and row equal the first.

constexpr int kTileWidth = 162, kTileHeight = 85;
constexpr int kPeriodX = kTileWidth - 1, kPeriodY = kTileHeight - 1;
const Rgb kTileBase = Hex(0xDEE1E5);

// A fixed sequence of pseudo-random numbers (SplitMix64).
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    double Uniform()  // in [-1, 1)
    {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<double>(z >> 11) / static_cast<double>(1ull << 52) - 1.0;
    }

private:
    uint64_t state_;
};

// Brushed-metal brightness offsets of one period: each row a streak whose
// strength drifts along the row, over a fine grain drawn out horizontally.
std::vector<double> TileTexture()
{
    Random random(0x0A11CE5EEDull);
    std::vector<double> gain(kPeriodY), phase(kPeriodY), cycles(kPeriodY);
    for (int y = 0; y < kPeriodY; ++y) {
        gain[y] = random.Uniform();
        phase[y] = random.Uniform() * kPi;
        cycles[y] = 1 + static_cast<int>((random.Uniform() + 1) * 1.5);  // 1 to 3 per period
    }
    std::vector<double> grain(kPeriodX * kPeriodY);
    for (double& g : grain)
        g = random.Uniform();
    std::vector<double> texture(kPeriodX * kPeriodY);
    for (int y = 0; y < kPeriodY; ++y) {
        for (int x = 0; x < kPeriodX; ++x) {
            double drawn = 0;  // grain averaged over 7 pixels of its row
            for (int k = -3; k <= 3; ++k)
                drawn += grain[y * kPeriodX + (x + k + kPeriodX) % kPeriodX];
            const double above = gain[(y + kPeriodY - 1) % kPeriodY], below = gain[(y + 1) % kPeriodY];
            const double streak = (0.5 * gain[y] + 0.25 * (above + below)) *
                                  (0.6 + 0.4 * std::cos(2 * kPi * cycles[y] * x / kPeriodX + phase[y]));
            texture[y * kPeriodX + x] = 2.6 * streak + 1.6 * drawn / 7;
        }
    }
    return texture;
}

// The tile's colour at a point of the form's surface, in tile coordinates
// (any integers; the texture repeats).
Rgb TileColour(int x, int y)
{
    static const std::vector<double> texture = TileTexture();
    const int px = ((x % kPeriodX) + kPeriodX) % kPeriodX, py = ((y % kPeriodY) + kPeriodY) % kPeriodY;
    const double v = texture[py * kPeriodX + px];
    // Channels offset by a third of a step round at different points, which
    // gives three times the grey levels of a plain grey ramp.
    return {kTileBase.r + v, kTileBase.g + v + 1.0 / 3, kTileBase.b + v + 2.0 / 3};
}

Canvas BackgroundTile()
{
    Canvas c(kTileWidth, kTileHeight);
    for (int y = 0; y < kTileHeight; ++y)
        for (int x = 0; x < kTileWidth; ++x)
            c.Set(x, y, TileColour(x, y));
    return c;
}

// ---------------------------------------------------------------------------
// Transport buttons, 40 x 20: the whole button, face and frame included.

enum class Transport { Home, Rewind, FastForward, Stop, Play };
enum class ButtonState { Up, Down, Focused, Disabled };

Shape TransportSymbol(Transport t, double dx, double dy)
{
    auto tri = [&](double tipX, double baseX) {
        return Polygon({{baseX + dx, 5 + dy}, {baseX + dx, 15 + dy}, {tipX + dx, 10 + dy}});
    };
    switch (t) {
    case Transport::Home:
        return Union({Box(11 + dx, 5 + dy, 13 + dx, 15 + dy), tri(14, 21), tri(21, 28)});
    case Transport::Rewind:
        return Union({tri(12, 20), tri(20, 28)});
    case Transport::FastForward:
        return Union({tri(20, 12), tri(28, 20)});
    case Transport::Stop:
        return Box(15 + dx, 5 + dy, 25 + dx, 15 + dy, 1);
    case Transport::Play:
        return tri(26.5, 15.5);
    }
    return Box(0, 0, 0, 0);
}

Canvas TransportButton(Transport t, ButtonState state)
{
    // Outside the rounded corners the tile's mean colour shows.
    Canvas c(40, 20, kTileBase);
    const Shape outer = Box(0, 0, 40, 20, 3.5);
    const Shape inner = Box(1, 1, 39, 19, 2.5);
    double dx = 0, dy = 0;
    Rgb symbol = kInk;
    switch (state) {
    case ButtonState::Up:
    case ButtonState::Focused:
        c.Fill(outer, Hex(0x8C939E));
        c.Fill(inner, VerticalGradient(1, Hex(0xFDFDFE), 19, Hex(0xE3E6EA)));
        c.Fill(Box(1, 17.8, 39, 19, 1.2), Hex(0xD3D7DD));  // lower lip
        if (state == ButtonState::Focused) {
            c.Fill(outer, kAccent);
            c.Fill(inner, VerticalGradient(1, Hex(0xFDFDFE), 19, Hex(0xE3E6EA)));
            c.Fill(Subtract(inner, Box(2, 2, 38, 18, 1.5)), kAccent, 0.45);
        }
        break;
    case ButtonState::Down:
        c.Fill(outer, Hex(0x6E7682));
        c.Fill(inner, VerticalGradient(1, Hex(0xC4CAD3), 19, Hex(0xDCE0E6)));
        c.Fill(Box(1, 1, 39, 2.4, 1.2), Hex(0xAEB5BF));  // shadow under the top edge
        dx = 1;  // the symbol sinks with the face
        dy = 1;
        symbol = kAccent;
        break;
    case ButtonState::Disabled:
        c.Fill(outer, Hex(0xC3C8CF));
        c.Fill(inner, Hex(0xEDEFF2));
        symbol = Hex(0xB2B8C0);
        break;
    }
    c.Fill(TransportSymbol(t, dx, dy), symbol);
    return c;
}

// ---------------------------------------------------------------------------
// Mute, solo and clear images, 24 x 22, drawn over the button's face. The
// Mute and Solo buttons are smaller than their images and show their middle
// 16 x 12 pixels, from (4, 5) while up and from (3, 4) while pressed or
// down: each picture lies whole in the 15 x 11 pixels both show, from
// (4, 5) to (19, 16), and the rest is the face colour.

constexpr double kShownLeft = 4, kShownTop = 5, kShownRight = 19, kShownBottom = 16;
constexpr double kShownMiddleX = (kShownLeft + kShownRight) / 2, kShownMiddleY = (kShownTop + kShownBottom) / 2;

// A loudspeaker whose box starts at x, seen from the side, its cone
// opening to the right, centred on the shown part's middle line.
Shape Speaker(double x)
{
    const double y = kShownMiddleY;
    return Union({Box(x, y - 2, x + 3, y + 2, 0.6),
                  Grown(Polygon({{x + 2.6, y - 1.8}, {x + 5.6, y - 4.4}, {x + 5.6, y + 4.4}, {x + 2.6, y + 1.8}}), 0.3)});
}

// Two arcs of sound from a speaker whose box starts at x.
Shape SoundWaves(double x)
{
    const double cx = x + 5.8, cy = kShownMiddleY;
    return Union({ArcStroke(cx, cy, 2.6, 1.3, -46, 46), ArcStroke(cx, cy, 5.3, 1.3, -46, 46)});
}

// The rounded badge of the soloed Mute image and of the Solo images.
Shape Badge() { return Box(kShownLeft + 0.5, kShownTop + 0.5, kShownRight - 0.5, kShownBottom - 0.5, 2.2); }

Canvas MuteImage(bool audible, bool soloed)
{
    Canvas c(24, 22, kFace);
    if (!audible) {
        // The speaker and a red cross where the sound would be.
        const double x = 5.2, cx = 15.6, cy = kShownMiddleY, arm = 2.2;
        c.Fill(Speaker(x), kInkSoft);
        c.Fill(Union({Segment({cx - arm, cy - arm}, {cx + arm, cy + arm}, 0.85),
                      Segment({cx - arm, cy + arm}, {cx + arm, cy - arm}, 0.85)}),
               kRed);
    } else if (soloed) {
        const double x = 6.0;
        c.Fill(Badge(), VerticalGradient(kShownTop, kAmberLight, kShownBottom, kAmber));
        c.Fill(Speaker(x), kInk);
        c.Fill(SoundWaves(x), kInk);
    } else {
        const double x = 6.0;
        c.Fill(Speaker(x), kInk);
        c.Fill(SoundWaves(x), kAccent);
    }
    return c;
}

Canvas SoloImage(bool checked)
{
    Canvas c(24, 22, kFace);
    const Shape badge = Badge();
    if (checked) {
        c.Fill(badge, kAmberDark);
        c.Fill(Grown(badge, -1), VerticalGradient(kShownTop, kAmberLight, kShownBottom, kAmber));
    } else {
        c.Fill(Subtract(badge, Grown(badge, -1.1)), Hex(0x8C939E));
    }
    const TextStyle style{7, 1.3, 0, 1.05};
    const double w = TextWidth("S", style);
    c.Fill(TextShape("S", kShownMiddleX - w / 2, kShownMiddleY + 3.5, style), kInk);
    return c;
}

Canvas ClearImage()
{
    Canvas c(24, 22, kFace);
    c.Fill(Circle(12, 11, 6.5), Hex(0x8A929E));
    c.Fill(Union({Segment({9.5, 8.5}, {14.5, 13.5}, 1.0), Segment({9.5, 13.5}, {14.5, 8.5}, 1.0)}), kOffWhite);
    return c;
}

// ---------------------------------------------------------------------------
// Logo and the two images beside it. The logo is copied opaque at (51, 5)
// of the form, whose tiles start at the top-left corner of its one-pixel
// border, (-1, -1): its background is the tile texture as it lies there.

constexpr int kLogoX = 51, kLogoY = 5, kFormBorder = 1;

Canvas Logo()
{
    Canvas c(208, 52);
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x)
            c.Set(x, y, TileColour(kLogoX + kFormBorder + x, kLogoY + kFormBorder + y));
    const TextStyle name{23, 4.2, 2.4, 1};
    const double left = 6, baseline = 31;
    c.Fill(TextShape("Ormalin", left, baseline, name), kInk);
    const double dtsLeft = left + TextWidth("Ormalin ", name) + name.tracking;
    c.Fill(TextShape("DTS", dtsLeft, baseline, name), kAccent);
    const TextStyle subtitle{7, 1.25, 2.3, 1};
    c.Fill(TextShape("DVD-DTS ENCODER", left + 1, baseline + 13, subtitle), kInkSoft);
    return c;
}

// "5.1 SURROUND" on a dark badge; white is the key colour.
Canvas SurroundBadge()
{
    Canvas c(103, 25);
    const Shape pill = Box(1, 3, 102, 22, 9.5);
    c.Fill(pill, VerticalGradient(3, Hex(0x3A414B), 22, Hex(0x20242B)));
    const TextStyle number{10, 2.1, 1.2, 1};
    const TextStyle word{8, 1.4, 1.3, 1};
    const double gap = 5;
    const double total = TextWidth("5.1", number) + gap + TextWidth("SURROUND", word);
    const double left = 51.5 - total / 2, baseline = 17.5;
    c.Fill(TextShape("5.1", left, baseline, number), kAccentLight);
    c.Fill(TextShape("SURROUND", left + TextWidth("5.1", number) + gap, baseline - 1, word), kOffWhite);
    return c;
}

// Directions of the five main loudspeakers from straight ahead, clockwise:
// centre, the front pair and the surround pair, spread a little wider than
// a real room so that they stay apart in a small picture.
constexpr double kSpeakerAngles[] = {0.0, -38.0, 38.0, -112.0, 112.0};

Point OnCircle(double cx, double cy, double radius, double angle)
{
    const double a = angle * kPi / 180;
    return {cx + radius * std::sin(a), cy - radius * std::cos(a)};
}

// A 5.1 loudspeaker layout seen from above: five speakers on a circle
// round the listener, the subwoofer below; RGB(155, 155, 155) is the key.
Canvas SpeakerLayout()
{
    Canvas c(78, 58);
    const double cx = 39, cy = 25, radius = 20;
    c.Fill(Ring(cx, cy, radius, 1.3), kAccent, 0.7);
    c.Fill(Ring(cx, cy, 10.5, 1.0), kAccent, 0.3);
    c.Fill(Circle(cx, cy, 3.4), kAccent);
    for (double angle : kSpeakerAngles) {
        const auto [x, y] = OnCircle(cx, cy, radius, angle);
        c.Fill(Rotated(Box(x - 3.6, y - 2.8, x + 3.6, y + 2.8, 1.2), x, y, angle), kInk);
    }
    c.Fill(Box(32, 48, 46, 55, 1.6), kInk);
    c.Fill(Circle(39, 51.5, 2.1), kAccentLight);
    return c;
}

// ---------------------------------------------------------------------------
// Application icon: the speaker layout, white on a dark rounded square.
// Below 32 pixels the circle and the subwoofer are left out and the
// speakers and the listener become squares on whole pixels, wider apart.

Canvas AppIcon(int size)
{
    const double s = size;
    Canvas c(size, size);
    const double m = std::max(1.0, std::round(s * 0.06));
    c.Fill(Box(m, m, s - m, s - m, s * 0.2), VerticalGradient(m, Hex(0x3C4451), s - m, Hex(0x1C2027)));
    if (size < 32) {
        const int side = size < 20 ? 2 : 3;
        auto square = [side](Point p) {
            const double x0 = std::round(p.first - side / 2.0), y0 = std::round(p.second - side / 2.0);
            return Box(x0, y0, x0 + side, y0 + side, 0.3);
        };
        const double cx = s / 2, cy = s * 0.53, radius = s * 0.32;
        c.Fill(square({cx, cy}), kAccentLight);
        for (double angle : {0.0, -48.0, 48.0, -118.0, 118.0})
            c.Fill(square(OnCircle(cx, cy, radius, angle)), kOffWhite);
        return c;
    }
    const double cx = s / 2, cy = s * 0.45, radius = s * 0.28;
    c.Fill(Ring(cx, cy, radius, std::max(1.0, s * 0.03)), kAccentLight, 0.85);
    c.Fill(Circle(cx, cy, s * 0.065), kAccentLight);
    const double half = s * 0.05;
    for (double angle : kSpeakerAngles) {
        const auto [x, y] = OnCircle(cx, cy, radius, angle);
        c.Fill(Rotated(Box(x - half * 1.3, y - half, x + half * 1.3, y + half, half * 0.45), x, y, angle), kOffWhite);
    }
    c.Fill(Box(cx - s * 0.1, s * 0.8, cx + s * 0.1, s * 0.86, s * 0.02), kOffWhite);
    return c;
}

// ---------------------------------------------------------------------------
// Files.

struct OutputFile {
    std::string name;
    std::vector<uint8_t> bytes;
};

// Every pixel that nothing covers becomes the key colour; the edges of
// what is painted are composed over the tile's colour, which is what lies
// under the image on the form, and a painted pixel that comes out as the
// key is moved one step off it.
std::vector<Rgb8> KeyedPixels(const Canvas& c, Rgb8 key)
{
    std::vector<Rgb8> pixels = c.Flatten(kTileBase);
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            Rgb8& p = pixels[static_cast<size_t>(y) * c.width() + x];
            if (c.Alpha(x, y) < 0.5 / 255)
                p = key;
            else if (p == key)
                p.b = key.b > 0 ? key.b - 1 : 1;
        }
    }
    return pixels;
}

// Pictures that share one colour table, so that their common colours are
// the same in each.
void AddPaletteFamily(std::vector<OutputFile>& out, const std::vector<std::pair<std::string, Canvas>>& family,
                      int bitsPerPixel)
{
    std::vector<std::vector<Rgb8>> pixels;
    for (const auto& [name, canvas] : family)
        pixels.push_back(canvas.Flatten(kFace));
    const std::vector<Rgb8> palette = ChoosePalette(pixels, 1 << bitsPerPixel);
    for (size_t i = 0; i < family.size(); ++i) {
        const Canvas& c = family[i].second;
        out.push_back({family[i].first + ".bmp",
                       EncodePaletteBmp(c.width(), c.height(), bitsPerPixel, palette, MapToPalette(pixels[i], palette))});
    }
}

void AddKeyed(std::vector<OutputFile>& out, const std::string& name, const Canvas& c, Rgb8 key)
{
    const std::vector<Rgb8> pixels = KeyedPixels(c, key);
    const std::vector<Rgb8> palette = ChoosePalette({pixels}, 256, key);
    out.push_back({name + ".bmp", EncodePaletteBmp(c.width(), c.height(), 8, palette, MapToPalette(pixels, palette, key))});
}

std::vector<OutputFile> AllFiles()
{
    std::vector<OutputFile> out;

    std::vector<std::pair<std::string, Canvas>> transport;
    const std::pair<const char*, Transport> buttons[] = {{"HOME", Transport::Home},
                                                         {"REWIND", Transport::Rewind},
                                                         {"FF", Transport::FastForward},
                                                         {"STOP", Transport::Stop},
                                                         {"PLAY", Transport::Play}};
    const std::pair<const char*, ButtonState> states[] = {
        {"U", ButtonState::Up}, {"D", ButtonState::Down}, {"F", ButtonState::Focused}, {"X", ButtonState::Disabled}};
    for (const auto& [button, symbol] : buttons)
        for (const auto& [suffix, state] : states)
            transport.emplace_back(std::string(button) + suffix, TransportButton(symbol, state));
    AddPaletteFamily(out, transport, 4);

    AddPaletteFamily(out,
                     {{"168", MuteImage(true, false)},
                      {"167", MuteImage(false, false)},
                      {"206", MuteImage(true, true)},
                      {"171", SoloImage(false)},
                      {"172", SoloImage(true)}},
                     8);
    AddPaletteFamily(out, {{"180", ClearImage()}}, 4);
    AddPaletteFamily(out, {{"204", BackgroundTile()}}, 8);

    const Canvas logo = Logo();
    out.push_back({"221.bmp", EncodeRgbBmp(logo.width(), logo.height(), logo.Flatten(kTileBase))});
    AddKeyed(out, "211", SpeakerLayout(), Rgb8{155, 155, 155});
    AddKeyed(out, "222", SurroundBadge(), Rgb8{255, 255, 255});

    // 256 pixels as "128.png", the smaller sizes drawn for their own grid.
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const Canvas icon = AppIcon(size);
        const std::string name = size == 256 ? "128.png" : "128-" + std::to_string(size) + ".png";
        out.push_back({name, EncodeRgbaPng(size, size, icon.Rgba())});
    }
    return out;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (!(argc == 2 && argv[1][0] != '-') && !check) {
        std::fprintf(stderr, "usage: %s [--check] <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[argc - 1];
    try {
        int differences = 0;
        for (const OutputFile& f : AllFiles()) {
            const std::string path = folder + "/" + f.name;
            if (check) {
                std::vector<uint8_t> existing;
                if (!ReadFile(path, existing)) {
                    std::fprintf(stderr, "missing: %s\n", path.c_str());
                    ++differences;
                } else if (existing != f.bytes) {
                    std::fprintf(stderr, "differs: %s\n", path.c_str());
                    ++differences;
                }
            } else if (!WriteFile(path, f.bytes)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 1;
            }
        }
        if (differences > 0) {
            std::fprintf(stderr, "%d file(s) differ from what %s makes; run it without --check to write them\n",
                         differences, argv[0]);
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
