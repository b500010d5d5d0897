#include "app/ui/controls.h"

#include "app/ui/bitmaps.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QValidator>

#include <algorithm>

namespace {

bool IsDigit(QChar c) { return c.isDigit() && c.unicode() <= 0x7F; }

// The text after an edit, with the characters the edit inserted that are
// not digits dropped. The edit turned before into after and left the caret
// at caret, just behind what it inserted (typing, a paste, a drop): what
// follows the caret and what precedes the first changed character are the
// text it started from, and stay. The caret moves back over what is dropped.
void KeepInsertedDigits(const QString& before, QString& after, int& caret)
{
    const qsizetype n = after.size();
    const qsizetype m = before.size();
    qsizetype tail = 0;
    const qsizetype tailLimit = std::min(n - std::clamp<qsizetype>(caret, 0, n), m);
    while (tail < tailLimit && after[n - 1 - tail] == before[m - 1 - tail])
        ++tail;
    qsizetype head = 0;
    const qsizetype headLimit = std::min(n, m) - tail;
    while (head < headLimit && after[head] == before[head])
        ++head;
    QString kept = after.left(head);
    int keptCaret = caret;
    for (qsizetype i = head; i < n - tail; ++i) {
        if (IsDigit(after[i]))
            kept += after[i];
        else if (i < caret)
            --keptCaret;
    }
    if (kept.size() + tail == n)
        return;
    after = kept + after.right(tail);
    caret = keptCaret;
}

}  // namespace

// Every insert into the field passes here, however it comes (typing, the
// context menu's Paste, the middle button's selection, a drop, an input
// method), after the field's limit has cut it.
class CEdit::DigitsValidator : public QValidator {
public:
    explicit DigitsValidator(CEdit& edit) : QValidator(&edit), edit_(edit) {}

    State validate(QString& input, int& pos) const override
    {
        if (!edit_.settingText_)
            KeepInsertedDigits(edit_.shownText_, input, pos);
        return Acceptable;
    }

private:
    const CEdit& edit_;
};

CEdit::CEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        shownText_ = text;
        if (!settingText_)
            emit updated();
    });
}

void CEdit::SetWindowText(const QString& text)
{
    // As the system's edit control does, text the program sets leaves the
    // caret at the start; the one notification follows with that caret.
    settingText_ = true;
    setText(text);
    setCursorPosition(0);
    settingText_ = false;
    emit updated();
}

void CEdit::SetDigitsOnly(bool digitsOnly)
{
    digitsOnly_ = digitsOnly;
    if (digitsOnly && !validator()) {
        setValidator(new DigitsValidator(*this));
    } else if (!digitsOnly && validator()) {
        const QValidator* previous = validator();
        setValidator(nullptr);
        delete previous;
    }
}

void CEdit::keyPressEvent(QKeyEvent* event)
{
    if (digitsOnly_ && !isReadOnly()) {
        const QString typed = event->text();
        const bool command = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if (!command && !typed.isEmpty() && typed.at(0).isPrint()) {
            for (QChar c : typed) {
                if (!IsDigit(c)) {
                    QApplication::beep();
                    event->accept();
                    return;
                }
            }
        }
    }
    QLineEdit::keyPressEvent(event);
}

CBitmapButton::CBitmapButton(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::ClickFocus);
}

bool CBitmapButton::LoadBitmaps(const std::string& caption)
{
    static const char kSuffixes[4] = {'U', 'D', 'F', 'X'};
    for (size_t i = 0; i < images_.size(); ++i)
        images_[i] = LoadBitmapResource(caption + kSuffixes[i]);
    update();
    return !images_[Up].isNull();
}

void CBitmapButton::paintEvent(QPaintEvent*)
{
    const QImage* image = &images_[Up];
    if (!isEnabled()) {
        if (!images_[Disabled].isNull())
            image = &images_[Disabled];
    } else if (isDown()) {
        image = &images_[Down];
    } else if (hasFocus() && !images_[Focused].isNull()) {
        image = &images_[Focused];
    }
    if (image->isNull())
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, *image);
}

CImageButton::CImageButton(QWidget* parent) : QPushButton(parent) {}

void CImageButton::SetBitmap(const QImage& image)
{
    image_ = image;
    update();
}

void CImageButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (image_.isNull())
        return;
    // The face inside the bevel; a pressed or checked button shifts its
    // image by one pixel like a pressed caption.
    const QRect face = rect().adjusted(2, 2, -2, -2);
    QPoint origin(face.x() + (face.width() - image_.width()) / 2, face.y() + (face.height() - image_.height()) / 2);
    if (isDown() || isChecked())
        origin += QPoint(1, 1);
    painter.setClipRect(face);
    // A disabled button shows its image faded, as a disabled caption is.
    if (!isEnabled())
        painter.setOpacity(0.35);
    painter.drawImage(origin, image_);
}

CGroupBox::CGroupBox(const QString& title, QWidget* parent) : QGroupBox(title, parent) {}

void CGroupBox::paintEvent(QPaintEvent*)
{
    // The frame's top edge runs through the middle of the title's line, as
    // in the dialog template's group boxes.
    QPainter painter(this);
    const int top = title().isEmpty() ? 0 : fontMetrics().height() / 2;
    const QRect frame = rect().adjusted(0, top, -2, -2);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(frame);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.translated(1, 1));
    if (!title().isEmpty()) {
        const QRect text(8, 0, fontMetrics().horizontalAdvance(title()) + 4, fontMetrics().height());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(text, Qt::AlignCenter, title());
    }
}
