// The string table: the tooltips of the main form's controls (by control
// id), the document string and the application title.
#pragma once

#include <optional>
#include <string_view>

namespace Res {

// The entry with this id; nothing when the table has none.
std::optional<std::string_view> LoadString(int id);

// Document string 128: seven parts separated by newlines (window title,
// document name, new-file name, filter, default extension, file type id,
// file type name).
enum class DocumentStringPart {
    WindowTitle = 0,
    DocumentName,
    NewFileName,
    FilterName,
    FilterExtension,
    RegistryFileType,
    RegistryFileTypeName,
};
std::string_view DocumentString(DocumentStringPart part);

}  // namespace Res
