// The main form: the one view of the settings document, filling the main
// frame's client area. It holds every control but the menus, the project's
// seven audio files (six sources and the destination) and the live
// settings object.
//
// The class is split by area over several source files:
//   ormalin_dlg.cpp           construction, controls and layout, initial
//                             update, re-initialisation, channel layout by
//                             coding mode, tooltips, the message map
//   ormalin_dlg_draw.cpp      painting: tiled background, logo and images
//   ormalin_dlg_files.cpp     channel and destination files, sample rate
//   ormalin_dlg_encode.cpp    encode start and stop, progress and times
//   ormalin_dlg_transport.cpp preview transport, mute and solo, timers
#pragma once

#include "app/encode_job.h"
#include "app/mute_solo.h"
#include "app/file_dialogs.h"
#include "app/ormalin_doc.h"
#include "app/ormalin_encoder.h"
#include "app/time_edit_mask.h"
#include "app/ui/controls.h"
#include "audio/wave_file.h"
#include "platform/profile.h"

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class CMainFrame;
enum class TransportEvent;
class QComboBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPushButton;
class QRadioButton;

class COrmalinDlg : public QWidget, public DocumentView {
    Q_OBJECT
public:
    // The form on template 130; its controls exist when the constructor
    // returns (window creation runs in it). The settings object it holds
    // becomes the live one.
    explicit COrmalinDlg(Profile& profile, QWidget* parent = nullptr);
    ~COrmalinDlg() override;
    COrmalinDlg(const COrmalinDlg&) = delete;
    COrmalinDlg& operator=(const COrmalinDlg&) = delete;

    // DocumentView: after New and Open (and at start-up) the initial update;
    // hint 1 after the settings were replaced.
    void OnInitialUpdate() override;
    void OnUpdate(long hint) override;

    // A command that reached the view through the frame (the Space key's
    // 101); false when the view has no handler for it.
    bool OnCommand(int id);

    // --- construction, layout and channel rows (ormalin_dlg.cpp) ---

    // Window creation: the five transport buttons first, then the form's
    // images and the background tile. Returns 0, or -1 on failure.
    int OnCreate();
    // Binds the control members to the template's controls.
    void DoDataExchange();
    // Lays the six channel rows out for a coding mode; a mode outside 0 to
    // 7 is replaced by 7 through the reference.
    void LabelChannelsForMode(int32_t& mode);
    // After a preview or an encode: enables the channel and Clear buttons of
    // the profile's coding mode (outside 1 to 7 counting as 7).
    void EnableChannelsForMode();
    // Enables the channel button with its caption and its Mute and Solo
    // buttons, and marks the slot's file as taking part.
    void EnableChannel(ChannelSlot slot, std::string_view caption);
    // Disables the channel button with an empty caption and its Mute and
    // Solo buttons, and marks the slot's file as not taking part. Neither
    // touches the Clear button or the file-name field.
    void DisableChannel(ChannelSlot slot);
    // The tooltip text of a control: the string-table entry of its id.
    std::optional<QString> OnToolTipNeedText(const QWidget* tool) const;

    // The control with this id, or null.
    QWidget* GetDlgItem(int id) const;
    // The frame this form lives in, or null.
    CMainFrame* ParentFrame() const;
    // Window timers of the form: OnTimer(id) runs every period.
    bool SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool TimerActive(int id) const { return m_timers.count(id) != 0; }

    // --- drawing (ormalin_dlg_draw.cpp) ---

    void OnPaint(QPainter& painter);
    // Erases nothing: the paint covers the whole form.
    bool OnEraseBkgnd() { return true; }
    // How a control draws its background over the form.
    enum class CtlColorKind { Edit, Static, Other };
    struct CtlColors {
        bool transparent;                 // text drawn without a background
        std::optional<QColor> background;  // nothing: the tiles show through
    };
    static std::optional<CtlColors> OnCtlColor(CtlColorKind kind, const QWidget* control);
    // Draws the image at (x, y), leaving its pixels of the key colour
    // unpainted. The image stays the caller's.
    static void DrawTransparentBitmap(QPainter& painter, const QImage& image, int x, int y, QRgb keyColour);

    // --- channel and destination files (ormalin_dlg_files.cpp) ---

    void OnLeftFront();
    void OnRightFront();
    void OnLeftRear();
    void OnRightRear();
    void OnCenter();
    void OnSubBass();
    void OnClear(ChannelSlot slot);
    void OnDestination();
    void OnSampleRateSelected();
    // Opens or prepares the slot's file; 1 on success, 0 after a message.
    int SetChannelFile(int slot, const std::string& path, bool bOutput, bool bRead);
    // 1 when the user chose a file (path set), 0 when cancelled.
    int PickFile(std::string& path, bool bSource);
    void CheckRateAndLength(CWaveFile& file);
    void LoadChannelFilesFromProfile();
    // The destination the profile holds, or fallback when it holds none. A
    // name that no file can have is refused with the message of a file that
    // does not open and leaves the profile: the result is then empty.
    std::string StoredDestination(const std::string& fallback);
    void ClearAllChannels();
    // 1 when a whole surround set was loaded; an empty path asks the user.
    int LoadLeftFront(const std::string& path);
    int AutoLoadSurroundSet(const std::string& fullPath, const std::string& stem, const std::string& extension);
    // True when LoadLeftFront with this path would load a whole surround
    // set: the file opens as a mono source, the layout is 3/2 with LFE, its
    // name is that of a Left Front file and the five siblings exist. Loads
    // nothing and shows nothing; when the file itself does not open, *why
    // receives the message its load would show.
    bool SurroundSetLoadable(const std::string& leftFrontPath, std::string* why);
    void SetSampleRate(int index, bool bSetCombo, bool bWarn);
    uint32_t LongestSourceFrames(bool bSourcesOnly) const;
    bool AnySourceLoaded() const;
    bool CheckSampleRates(bool bDestination) const;
    // The pickers PickFile shows; the application sets them.
    void SetFileDialogs(FileDialogs* dialogs) { m_fileDialogs = dialogs; }

    // --- encode (ormalin_dlg_encode.cpp) ---

    void OnStartEncode();
    void OnStopEncode();
    // The encode tick of TIMER_ENCODE.
    void OnEncodeTimer();
    void OnSetStartFromPlay();
    void OnSetEndFromPlay();
    void OnResetStart();
    void OnResetEnd();
    void OnStartTimeUpdate();
    void OnEndTimeUpdate();
    // True from the start of an encode worker until it has ended.
    bool EncodeRunning() const;
    // Asks a running encode to stop and waits until its worker has ended,
    // dispatching the user-interface thread's messages meanwhile: the worker
    // may be waiting for a box it shows through this thread.
    void EndEncodeWorker();

    // --- preview transport, mute and solo (ormalin_dlg_transport.cpp) ---

    void OnHome();
    void OnRewind();
    void OnFastForward();
    void OnPlay();
    void OnStopPlay();
    void OnPlayStopToggle();
    void OnTimer(int id);
    void OnSourceMode();
    void OnDestinationMode();
    void OnMute(ChannelSlot slot);
    void OnSolo(ChannelSlot slot);
    bool AnySoloChecked() const;
    void UpdateSoloState();
    void RefreshMuteSoloImages();
    // Ends a preview, a rewind or a fast forward as Stop does; called before
    // the document replaces the sources.
    void ClosePreview();

    // The message map: which handler each control notification reaches.
    enum class Notification { Clicked, SelEndOk, Update };
    struct MessageMapEntry {
        Notification code;
        int id;
        void (COrmalinDlg::*handler)();
        void (COrmalinDlg::*slotHandler)(ChannelSlot);
        ChannelSlot slot;
    };
    static const std::array<MessageMapEntry, 41> kMessageMap;

    // --- members, in the order of their construction ---

    QPushButton* m_btnStopEncode = nullptr;
    QPushButton* m_btnEncode = nullptr;
    CEdit* m_editEndTime = nullptr;
    CEdit* m_editStartTime = nullptr;
    QComboBox* m_comboSampleRate = nullptr;
    QGroupBox* m_boxPlayback = nullptr;
    QPushButton* m_btnSubBass = nullptr;
    QPushButton* m_btnCenter = nullptr;
    QPushButton* m_btnRightRear = nullptr;
    QPushButton* m_btnLeftRear = nullptr;
    QPushButton* m_btnRightFront = nullptr;
    QPushButton* m_btnLeftFront = nullptr;
    CImageButton* m_btnClearSubBass = nullptr;
    CImageButton* m_btnClearCenter = nullptr;
    CImageButton* m_btnClearRightRear = nullptr;
    CImageButton* m_btnClearLeftRear = nullptr;
    CImageButton* m_btnClearRightFront = nullptr;
    CImageButton* m_btnClearLeftFront = nullptr;
    QComboBox* m_comboCodingMode = nullptr;
    CEdit* m_editDestination = nullptr;
    CEdit* m_editPlayTime = nullptr;
    CImageButton* m_chkSoloLeftFront = nullptr;
    CImageButton* m_chkMuteLeftFront = nullptr;
    CImageButton* m_chkSoloRightFront = nullptr;
    CImageButton* m_chkMuteRightFront = nullptr;
    CImageButton* m_chkSoloLeftRear = nullptr;
    CImageButton* m_chkMuteLeftRear = nullptr;
    CImageButton* m_chkSoloRightRear = nullptr;
    CImageButton* m_chkMuteRightRear = nullptr;
    CImageButton* m_chkSoloCenter = nullptr;
    CImageButton* m_chkMuteCenter = nullptr;
    CImageButton* m_chkSoloSubBass = nullptr;
    CImageButton* m_chkMuteSubBass = nullptr;
    CEdit* m_editNameSubBass = nullptr;
    CEdit* m_editNameCenter = nullptr;
    CEdit* m_editNameRightRear = nullptr;
    CEdit* m_editNameLeftRear = nullptr;
    CEdit* m_editNameRightFront = nullptr;
    CEdit* m_editNameLeftFront = nullptr;
    CBitmapButton* m_btnHome = nullptr;
    CBitmapButton* m_btnRewind = nullptr;
    CBitmapButton* m_btnFastForward = nullptr;
    CBitmapButton* m_btnStop = nullptr;
    CBitmapButton* m_btnPlay = nullptr;
    // Bitmap 204, the background tile, and its size; m_dcMem holds it as a
    // device pixmap for the whole life of the form, so that a paint only
    // copies from it.
    QImage m_bmpBackground;
    QSize m_bmBackground;
    QPixmap m_dcMem;
    std::array<CWaveFile, kChannelSlotCount> m_wave;
    QFont m_fontTime;
    QImage m_bmpAudible;
    QImage m_bmpSilent;
    QImage m_bmpSoloAudible;
    QImage m_bmpSoloUp;
    QImage m_bmpSoloDown;
    QImage m_bmpClear;
    COrmalinEncoder m_settings;
    std::array<CWaveFile*, kChannelSlotCount> m_pWave{};
    uint32_t m_playPos = 0;
    uint32_t m_encodePosMs = 0;
    uint32_t m_endFrames = 0;
    int32_t m_rateHz = 0;
    uint32_t m_ffLimit = 0;
    uint32_t m_encodeEndMs = 0;
    // The last encode run, kept after its worker ended until the next run
    // or the form's destruction.
    std::unique_ptr<EncodeJob> m_pEncodeThread;
    int32_t m_startEditGuard = 0;
    int32_t m_endEditGuard = 0;
    int32_t m_playing = 0;

    // The saved caret and the working text of each time field, kept from one
    // update notification to the next.
    struct TimeFieldState {
        int savedCaret = 0;
        std::array<char, 13> buffer{};
    };
    TimeFieldState m_startEditState;
    TimeFieldState m_endEditState;

    // --- channel and destination files, encode: state of their own ---
    FileDialogs* m_fileDialogs = nullptr;
    // The sample rate of the running encode, taken at its start: the list
    // stays usable during a run, and the tick converts the progress at the
    // rate the worker encodes at.
    int32_t m_encodeRateHz = 0;

    // The images painted over the tiles, loaded once: the logo, and the two
    // images with their key colours already made transparent.
    QImage m_bmpLogo;
    QImage m_bmpPanel;
    QImage m_bmpTitle;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The controls of the template, created in template order.
    void CreateTemplateControls();
    void ConnectMessageMap();
    // The controls of one channel row, in slot order.
    QPushButton* ChannelButton(ChannelSlot slot) const;
    CImageButton* MuteButton(ChannelSlot slot) const;
    CImageButton* SoloButton(ChannelSlot slot) const;
    CImageButton* ClearButton(ChannelSlot slot) const;
    CEdit* NameField(ChannelSlot slot) const;
    // Lays out the transport buttons inside the Playback box and sizes and
    // centres the frame around the form.
    void PlaceTransportButtons();
    void SizeFrameToForm(int cx, int cy);
    // Centres the frame, its decorations included, on its screen.
    void CentreFrame();
    void ShowStandardImages(bool withClear);
    void RunMessageMapEntry(const MessageMapEntry& entry);

    // --- preview transport, mute and solo (ormalin_dlg_transport.cpp) ---

    // Whether an encode runs: Space and the end of a rewind then do nothing.
    bool EncodeInProgress() const;
    // The checks before a play, each showing its message on failure.
    bool DestinationPlayable();
    bool SourcesPlayable();
    void ApplyTransport(TransportEvent event);
    void ShowPlayTime();
    void RepaintModeSwitches();
    // Stops the player's devices, so that its callback thread mixes from the
    // readers no more; the form's destruction calls it before they go.
    void StopPlayer();
    SourceReaders Sources() const;
    SoloChecks SoloStates() const;

    // Files and encode (ormalin_dlg_files.cpp, ormalin_dlg_encode.cpp).
    void LoadChannelFromButton(ChannelSlot slot);
    // The controls an encode disables while its worker reads the sources.
    void SetEncodeLockedControlsEnabled(bool enabled);
    void TimeEditMask(CEdit& field, TimeField kind, int32_t& guard, TimeFieldState& state);
    // Why the destination may not be written: it, or the report beside it,
    // is one of the loaded sources. Nothing when it may.
    std::optional<std::string> SourceOverwriteRefusal(const std::string& destination) const;
    // The longest loaded source in ms, rounded up; 0 without a rate.
    uint32_t LongestSourceMs() const;

    std::map<int, QWidget*> m_controls;
    std::map<int, int> m_timers;  // form timer id -> toolkit timer id
    // The frame was centred before it was shown, when its decorations were
    // not known yet: it is centred again once the window manager has
    // decorated it.
    bool m_centreWhenDecorated = false;
};
