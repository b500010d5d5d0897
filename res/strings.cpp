/*
 * Looks up fixed texts by id and cuts the document string into its newline-separated parts.
 * DocumentString fetches its text through LoadString, so both depend on the same table. The views
 * returned point into string literals and stay valid for the whole run.
 */
#include "res/strings.h"

#include "res/resource_ids.h"

#include <array>
#include <cstddef>

namespace Res {

namespace {

struct StringEntry {
    int id;
    std::string_view text;
};

const std::array<StringEntry, 31> kStringTable = {{
    {IDR_MAINFRAME,
     "Ormalin\nOrmalin\nOrmalin\nOrmalin Settings File (*.osf)\n.osf\nOrmalin.Document\nOrmalin Document"},
    {IDC_DESTINATION_BROWSE, "Browse files"},
    {IDC_REWIND, "Rewind"},
    {IDC_FAST_FORWARD, "Fast Forward"},
    {IDC_STOP, "Stop"},
    {IDC_PLAY, "Play"},
    {IDC_CLEAR_LEFT_FRONT, "Clear file"},
    {IDC_CLEAR_RIGHT_FRONT, "Clear file"},
    {IDC_CLEAR_LEFT_REAR, "Clear file"},
    {IDC_CLEAR_RIGHT_REAR, "Clear file"},
    {IDC_CLEAR_CENTER, "Clear file"},
    {IDC_CLEAR_SUB_BASS, "Clear file"},
    {IDC_MUTE_LEFT_FRONT, "Mute"},
    {IDC_MUTE_RIGHT_FRONT, "Mute"},
    {IDC_MUTE_LEFT_REAR, "Mute"},
    {IDC_MUTE_RIGHT_REAR, "Mute"},
    {IDC_MUTE_CENTER, "Mute"},
    {IDC_MUTE_SUB_BASS, "Mute"},
    {IDC_SOLO_LEFT_FRONT, "Solo"},
    {IDC_SOLO_RIGHT_FRONT, "Solo"},
    {IDC_SOLO_LEFT_REAR, "Solo"},
    {IDC_SOLO_RIGHT_REAR, "Solo"},
    {IDC_SOLO_CENTER, "Solo"},
    {IDC_SOLO_SUB_BASS, "Solo"},
    {IDC_ENCODE, "Start Encode"},
    {IDC_SET_START_FROM_PLAY, "Set Start Time to current Play Time"},
    {IDC_SET_END_FROM_PLAY, "Set End Time to current Play Time"},
    {IDC_RESET_START, "Reset Start Time to 0"},
    {IDC_RESET_END, "Reset End Time to length "},
    {IDC_HOME, "Home"},
    {IDC_STOP_ENCODE, "Stop Encode"},
}};

const StringEntry kAppTitle{AFX_IDS_APP_TITLE, "Ormalin"};

}  // namespace

// Tries the title first, then scans the table in order; if an id were repeated, the first row
// would win.
std::optional<std::string_view> LoadString(int id)
{
    if (id == kAppTitle.id)
        return kAppTitle.text;
    for (const StringEntry& entry : kStringTable)
        if (entry.id == id)
            return entry.text;
    return std::nullopt;
}

std::string_view DocumentString(DocumentStringPart part)
{
    // Dereferenced without a check, so the IDR_MAINFRAME row must stay in kStringTable.
    std::string_view rest = *LoadString(IDR_MAINFRAME);
    // The enum value is the number of newlines to skip: FilterExtension is 4, so four parts are
    // dropped and the rest starts at ".osf".
    for (int i = 0; i < static_cast<int>(part); ++i) {
        const size_t newline = rest.find('\n');
        if (newline == std::string_view::npos)
            return {};
        rest.remove_prefix(newline + 1);
    }
    // After the last part there is no newline; find gives npos and substr takes all that is left.
    return rest.substr(0, rest.find('\n'));
}

}  // namespace Res
