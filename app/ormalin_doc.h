// The settings document. It holds no data of its own: a settings file (".osf")
// moves the 23 encoder settings and nine paths between the file and the
// profile, through the live COrmalinEncoder.
//
// File layout (archive encoding, little-endian): the string "Ormalin", the
// string "1.0", the 23 settings as 32-bit integers in file order, then the
// strings "WAVEFILE1" to "WAVEFILE6", "WAVEFILELOCATION", "AC3FILELOCATION"
// and "WAVEFILE7".
#pragma once

#include "app/profile_keys.h"
#include "platform/archive.h"
#include "platform/profile.h"

#include <string>
#include <vector>

inline constexpr const char* kSettingsFileTag = "Ormalin";
inline constexpr const char* kSettingsFileVersion = "1.0";
inline constexpr const char* kSettingsFileFilter = "Ormalin Settings File (*.osf)";
inline constexpr const char* kSettingsFileExtension = "osf";
// The name of the untitled document.
inline constexpr const char* kUntitledDocumentName = "Ormalin";
inline constexpr const char* kInvalidSettingsFileMessage = "Invalid Ormalin settings file format.";
// The destination a settings file records when the profile names none.
inline constexpr const char* kDefaultDestinationName = "output.ac3";

// The hint of UpdateAllViews after New or a load: the settings and paths were
// replaced; the form closes its files and takes its settings again.
inline constexpr long kHintSettingsReplaced = 1;

// A view of the document: the main form.
class DocumentView {
public:
    virtual ~DocumentView() = default;
    virtual void OnUpdate(long hint) = 0;
    // After every successful New and Open.
    virtual void OnInitialUpdate() = 0;
};

class COrmalinDoc {
public:
    // defaultFolder (with a trailing separator) stands in for absent folder
    // keys when a file is stored.
    explicit COrmalinDoc(Profile& profile, std::string defaultFolder = DefaultFolder());
    COrmalinDoc(const COrmalinDoc&) = delete;
    COrmalinDoc& operator=(const COrmalinDoc&) = delete;

    // The first call, at start-up, fills the live settings from the profile.
    // Later calls (File New) reset the settings and forget the sources and
    // the destination. False when there is no live settings object.
    bool OnNewDocument();

    // Storing writes the whole file. Loading reads and checks the whole file
    // before it changes anything: a wrong tag or version shows the message
    // and returns false; a short or damaged file throws ArchiveError. Only a
    // complete file reaches the profile. Returns false also when there is no
    // live settings object.
    bool Serialize(Archive& archive);

    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    void UpdateAllViews(long hint);
    void SendInitialUpdate();

private:
    bool Store(Archive& archive);
    bool Load(Archive& archive);

    Profile& profile_;
    std::string defaultFolder_;
    std::vector<DocumentView*> views_;
    int firstCallDone = 0;
};
