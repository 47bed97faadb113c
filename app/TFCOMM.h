#pragma once
// The program's one window. It owns every component: the controls (each carries its name as its
// object name), the menu, the timers, the link controller Link (the HID controller and the serial
// port, control/LinkController.h), the record table cds1 and the chart controller Chart. Handlers
// are named after the control and the event; those of the link, recording, file and chart areas
// live in files of their own beside this one (FComm*.cpp). Everything here runs on the event
// thread.

#include "app/KeysDown.h"
#include "app/UserDialogs.h"
#include "base/ProgramState.h"
#include "control/FileController.h"
#include "link/Readout.h"
#include "records/AlarmRules.h"
#include "records/Measurement.h"

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QAbstractTableModel;
class TLabWindowTools;
class QAction;
class QCheckBox;
class QChartView;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QTimer;
class QToolButton;
class TGlyphLabel;

class IHidPlatform;
class THidDevice;
class THidDeviceController;
class TCommPortDriver;
class TRecordTable;
class TChartControl;
class TAlarmMonitor;
class TAlarmLines;
class TReadingStatistics;
enum class TQuantity;
enum class TJournalEnd;

// What the window is built on; tests swap in their own pieces.
struct TFCOMMEnvironment {
    IUserDialogs* dialogs = nullptr;           // null: the real Qt dialogs
    IHidPlatform* hidPlatform = nullptr;       // null: the machine's HID platform
    QByteArray (*decimalSepQuery)() = nullptr; // null: the environment's locale
    bool startTimers = true;                   // tests drive the timer handlers by hand
    // Says an alarm to the user; null: a desktop notification, else the window's caption.
    std::function<void(const QString&)> alarmNotify;
    QString journalFolder; // empty: the user's state folder ($XDG_STATE_HOME/rx47)
};

class TFCOMM : public QMainWindow {
    Q_OBJECT
public:
    explicit TFCOMM(const TFCOMMEnvironment& environment = {}, QWidget* parent = nullptr);
    ~TFCOMM() override;

    IUserDialogs& Dialogs() { return *dialogs_; }
    // Runs a handler; an error it raises is shown in one message box (see HandlerGuard.h).
    // True when the handler ran to its end.
    template <class F> bool Guard(F&& handler);

    // ---- Program state (shared by the link, the decoder, the records and the chart) ----------
    TProgramState State;
    QByteArray DecimalSep;
    TReadout Readout; // what the LCD readout shows
    // The measurement of the frame LcdDisplay55 decoded last (alarms and the record take their
    // numbers from it); none before the first frame. INDataToTable keeps it with the record it
    // appends only while it is still to be offered (a record offered without a frame has none).
    std::optional<TMeasurement> LastMeasurement;
    bool LastMeasurementOffered = true;

    // ---- Visible controls --------------------------------------------------------------------
    QScrollArea* ClientArea = nullptr;
    QWidget* Client = nullptr;
    QToolButton* USBCon = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QLabel* StateLine = nullptr; // a short line on what the window did last ("3 records opened")
    QFrame* Panel1 = nullptr;
    TGlyphLabel *LcdD3 = nullptr, *LcdD2 = nullptr, *LcdD1 = nullptr;
    QFrame* LcdP1 = nullptr;
    TGlyphLabel* LcdTimeT = nullptr;
    TGlyphLabel* LcdFH = nullptr;
    TGlyphLabel *LcdDT3 = nullptr, *LcdDT2 = nullptr, *LcdDT1 = nullptr;
    QFrame* LcdP2 = nullptr;
    TGlyphLabel* LCDC = nullptr;
    QLabel* LCDDEW = nullptr;
    TGlyphLabel* LcdTX = nullptr;
    QLabel* LCDTime = nullptr;
    QCheckBox* RepeatSet = nullptr;
    QCheckBox* RecordSI = nullptr;
    QLineEdit* RecordSITime = nullptr;
    QToolButton *RecordNew = nullptr, *OpenDataFiles = nullptr, *saveas = nullptr,
                *BtPrint = nullptr;
    QTableView* DBGrid1 = nullptr;
    QChartView* Chtshow = nullptr;
    QLabel *CONokN = nullptr, *CONok = nullptr;
    QCheckBox* RHORTEMP = nullptr;
    QLineEdit* Maxrecord = nullptr;
    QToolButton *BtNew = nullptr, *BtSave = nullptr, *BtFirst = nullptr, *BTPrevious = nullptr,
                *Bt10 = nullptr, *BtNext = nullptr, *BTlast = nullptr;
    QListWidget* ListBox1 = nullptr;

    // ---- Beyond the visible area (reached by scrolling) --------------------------------------
    QPushButton* ClearBtn = nullptr;
    QPushButton* SendData = nullptr;
    QPushButton* BTCon = nullptr;
    QFrame* Panel2 = nullptr;
    QCheckBox* RecallCheck = nullptr;
    QLineEdit *TimeH = nullptr, *TimeM = nullptr, *TimeS = nullptr, *TimeInt = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel *MinText = nullptr, *MaxText = nullptr;
    QCheckBox *SetMaxB = nullptr, *SetMinB = nullptr;
    QLineEdit *Setmax = nullptr, *SetMin = nullptr;
    QPushButton* Degug = nullptr;
    QListWidget* HistoryListBox = nullptr;

    // ---- Hidden controls ---------------------------------------------------------------------
    QToolButton* ReadBtn = nullptr;
    QPushButton* SetFeature = nullptr;
    QListWidget* DevListBox = nullptr;
    QLabel *USBtxt = nullptr, *USBtxt1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QCheckBox *B2400 = nullptr, *B4800 = nullptr, *B9600 = nullptr;
    QCheckBox* IFQV210 = nullptr;
    QPushButton* BtDiscon = nullptr;
    QPushButton *BtCOM1 = nullptr, *BtCOM2 = nullptr, *BtCOM3 = nullptr, *BtCOM4 = nullptr;
    QToolButton* COMCon = nullptr;
    QPushButton *Button3 = nullptr, *Button2 = nullptr;
    QFrame* RecordReportPanel = nullptr;

    // ---- Menu --------------------------------------------------------------------------------
    QMenu* ConnectMenu = nullptr; // "Connect", hidden
    QAction *START1 = nullptr, *STOP1 = nullptr;
    QMenu* RecordMenu = nullptr;
    QAction *New1 = nullptr, *Save1 = nullptr;
    QAction *N10001 = nullptr, *N50001 = nullptr, *N100001 = nullptr, *N500001 = nullptr,
            *N1000001 = nullptr, *limitess = nullptr;

    // ---- Timers and dialogs ------------------------------------------------------------------
    QTimer *ConTimer = nullptr, *Trecord = nullptr, *Timer1 = nullptr;
    TFileDialogRequest SaveDialog2, OpenDialog1, SavePictureDialog1;

    // ---- Non-visual components ---------------------------------------------------------------
    QAbstractTableModel* Data1 = nullptr; // the grid's view of cds1
    // The recording without its widgets: the record table, the logging policy, the journal and
    // the state line's news (control/RecordingController.h). The handlers call it.
    std::unique_ptr<TRecordingController> Recording;
    TRecordTable* cds1 = nullptr; // the recording's table, which the grid shows
    // Open, save, export and restore off the event thread; readings that come meanwhile wait and
    // follow the file's records (control/FileController.h).
    std::unique_ptr<TFileController> Files;
    std::unique_ptr<TChartControl> Chart;

    // ---- Shell (start-up, shutdown, limits) --------------------------------------------------
    void FormCreate();
    // Runs `work` once the start-up steps that follow the window's showing are done (a recording
    // left behind offered back and answered): --connect starts the link only then, so readings
    // never go to a table that is about to be restored.
    void AfterStartup(std::function<void()> work);
    void FormResize();
    void BitBtn1Click();
    QByteArray GetDecimalSep();
    void SetmaxExit();
    void SetMinExit();
    // Copies Readout onto the readout labels and the link images.
    void ShowReadout();
    // Whether a link (USB or serial) is up: the readout's last reading is drawn live or greyed.
    bool LinkUp() const;
    void ShowLinkState();

    // ---- Frame decoding (FCommDecode.cpp) ----------------------------------------------------
    void LcdDisplay55(int unused);

    // ---- The links (FCommUsb.cpp, FCommSerial.cpp) -------------------------------------------
    // The USB and serial links with the HID controller, the device objects and the serial port;
    // the handlers below read the controls, call it and show what it tells (ILinkListener).
    std::unique_ptr<class TLinkController> Link;
    void CreateLinkComponents();

    // USB link (FCommUsb.cpp)
    void USBConClick();
    void SendUSBData(uint8_t command);
    void SetFeatureClick();
    void ReadBtnClick();
    bool HidCtlEnumerate(THidDevice* hidDev, int32_t idx);
    void HidCtlDeviceChange();
    void HidCtlArrival(THidDevice* hidDev);
    void HidCtlRemoval(THidDevice* hidDev);
    void HidCtlDeviceDataError(THidDevice* hidDev, uint32_t error);
    void ConTimerTimer();
    void SendDataClick();
    void DegugClick();
    void CONokNDblClick();
    void ClearBtnClick();
    QString DeviceCaption(THidDevice* hidDev);
    void USBRData(THidDevice* hidDev, uint8_t reportID, const uint8_t* data, uint16_t size);
    void AddHistoryLine(const QString& line);

    // Serial link (FCommSerial.cpp)
    void SerialStartup();
    void H55RData(TCommPortDriver* sender, const uint8_t* dataPtr, int32_t dataSize);
    void BTCon1Click();
    void BtDiscon1Click();
    void COMConClick();
    void Button3Click();
    void Button2Click();
    // Connects the port; a port that does not open is said in a message box ("Cannot open COM2:
    // ...").
    bool OpenSerialPort();

    // A decoded frame on the readout, its measurement kept for the record, the alarms and the lab
    // tools (FCommDecode.cpp); an incomplete decode only shows what it got to.
    void ShowDecodedFrame(const std::optional<TMeasurement>& measurement, bool complete);

private:
    // What the link controller tells, shown on the controls (FCommUsb.cpp).
    std::unique_ptr<class ILinkListener> linkView_;

public:
    // ---- Records and logging policy (FCommRecords.cpp) ---------------------------------------
    void CreateRecordComponents();
    void RecordsStartup();
    void INDataToTable();
    void RecordNewClick();
    void N10001Click();
    void N50001Click();
    void N100001Click();
    void N500001Click();
    void N1000001Click();
    void limitessClick();
    void TrecordTimer();
    void RecordSITimeChange();
    // Key filters: key is the typed character; set it to 0 to discard the key press.
    void RecordSITimeKeyPress(QObject* sender, char& key);
    void SetmaxKeyPress(QObject* sender, char& key);
    void ClearRecords();
    // Draws what the recording's state line tells (red while the record limit holds).
    void ShowStateLine();
    void RHORTEMPClick();

    // ---- Recording journal (FCommJournal.cpp) ------------------------------------------------
    // Every record appended goes to the journal of the table's current life (Recording's).
    QAction* RecentRecordings1 = nullptr; // "Record" menu: "Recent Recordings..."
    // The journal of the first life; offers a recording left behind, then runs `then`.
    void JournalStartup(std::function<void()> then);
    // Puts a recording left behind back (read off the event thread), then runs `then`.
    void RestoreRecording(const TRecordingController::TLeftBehind& left,
                          std::function<void()> then);
    // Asks whether to restore it (a recording left behind was found), then runs `then`.
    void OfferLeftBehind(const std::optional<TRecordingController::TLeftBehind>& left,
                         std::function<void()>& then);
    void RecentRecordingsClick();
    // "Record" > "View File...": any data file or journal, read-only in a viewer of its own.
    QAction* ViewFile1 = nullptr;
    QString ViewFileName; // the last one viewed, offered again
    void ViewFile1Click();
    class TRecordingViewer* OpenViewer(const QString& path, TQuantity quantity);
    // Owns Data1; declared after cds1 so the grid's model goes before the table it watches.
    std::unique_ptr<QAbstractTableModel> RecordsModel;
    // Makes the newest record the grid's current row and scrolls to it.
    void FollowNewestRecord();
    // The grid follows new records (FollowNewest) at most every kFollowPeriodMs: at tens of
    // thousands of readings a second (a replay, a fast cable) following each one would cost more
    // than the reading itself, and nobody can see more than a few screen updates a second.
    static constexpr int kFollowPeriodMs = 40;
    std::unique_ptr<class TPacedAction> FollowNewest;

    // ---- Recall start-time panel (FCommRecall.cpp) -------------------------------------------
    void RecallCheckClick();
    void RecallCheckExit();
    void TimeHKeyUp(QObject* sender);
    TKeysDown KeysDown; // keys pressed in TimeH, TimeM and TimeS, for their key-up handler

    // ---- Data files (FCommFiles.cpp) ---------------------------------------------------------
    void saveasClick();
    void ShowSaveOutcome(const QString& fileName, const struct TSaveOutcome& outcome);
    void SpeedButton2Click();
    // Says in StateLine how many records an open brought, and shows the first of them.
    void ShowOpenedRecords(bool complete, int64_t firstOpened);
    // While a file is read or written: StateLine says so, the cursor is busy, and the commands
    // that change or walk the table wait (their buttons are disabled) until it is done.
    bool FileWorkRunning() const;
    void FileWorkBusy();
    void FileWorkDone();

    // ---- Printing and chart picture (FCommPrint.cpp) -----------------------------------------
    void BtPrintClick();
    void BtSaveClick();
    // Opens the preview of cds1 with the grid frozen until it closes; false (and nothing opened)
    // while one is showing. BtPrintClick then waits for it to close, handling the window's events
    // meanwhile, unless PrintPreviewWaits is false (tests).
    bool OpenPrintPreview();
    void PrintPreviewClosed();
    // Draws the chart into an image of the chart's size, as on screen (no overlaid controls).
    QImage ChartPicture();
    class TPrintPreview* PrintPreview = nullptr; // the open preview, owned as a child window
    bool PrintPreviewWaits = true;

    // ---- Trend chart (FCommChart.cpp) --------------------------------------------------------
    void CreateChartComponents();
    void ChartStartup();
    void ChartRangeStartup();
    void BtFirstClick();
    void BTPreviousClick();
    void BtNextClick();
    void BTlastClick();
    void MaxrecordExit();
    // Focus left Maxrecord: an empty or refused width gives way to the chart's width again.
    void MaxrecordLeave();
    void Timer1Timer();
    void ChtshowResize();
    // Draws Chtshow with Qt Charts; Chart drives it. Declared after Chart, so it goes first.
    std::shared_ptr<class TQtChartAdapter> ChartView;

    // ---- Additions beside the described window (FCommAlarms.cpp, FCommExport.cpp,
    // FCommChartTools.cpp): alarm limits on the limits panel, CSV export, statistics, a fitted
    // vertical range and an overview of the whole recording. Shown only when asked for, or when
    // an alarm fires. The "Record" menu gets its items after the described ones.
    void CreateExtraComponents();
    QAction *ExportCsv1 = nullptr, *AlarmLimits1 = nullptr, *Statistics1 = nullptr;
    // The grid header's context menu (FCommGridColumns.cpp): show or hide "Received".
    QMenu* GridColumnsMenu = nullptr;
    QAction* ShowReceived1 = nullptr;
    void CreateGridColumnsMenu();
    // Makes the grid wider (or narrower again) by `by` pixels: the window grows with it.
    void WidenGrid(int by);
    QToolButton *BtFit = nullptr, *BtOverview = nullptr;
    QLabel* StatisticsLine = nullptr;
    TAlarmMonitor* Alarm = nullptr; // the recording's (Recording->Alarms())
    std::unique_ptr<TAlarmLines> AlarmLines;
    TReadingStatistics* Statistics = nullptr; // the recording's
    std::unique_ptr<class TPacedAction> StatisticsPaced;
    TQuantity PlottedQuantity() const;
    // The lab additions of the "Record" menu (app/LabWindowTools.h); null before they are made.
    TLabWindowTools* LabTools() const;
    void ExportCsvClick();
    void ShowExportOutcome(const QString& fileName, const TFileController::TExported& exported);
    void AlarmLimits1Click();
    void Statistics1Click();
    void BtFitClick();
    void BtOverviewClick();
    // The overview: every record of the table (what the statistics count) on one plot.
    class THistoryChart* OverviewPlot = nullptr;
    std::unique_ptr<class IRecordTableListener> OverviewFeed;
    void ShowOverviewPlot(bool show);
    // Takes the limits from the panel (after SetmaxExit or SetMinExit converted them).
    void AlarmLimitsChanged();
    // The reading just decoded, judged against the limits (readout colour, notification).
    void AlarmReading(bool notify = true);
    // The plotted quantity changed: the readout's reading of it is judged afresh, silently.
    void AlarmReset();
    void ShowStatistics();
    QString AlarmCaption; // what the caption adds while an alarm is told there

    // ---- The audit trail (FCommAudit.cpp): changes of what is recorded or alarmed, logged.
    void CreateAuditTrail();
    std::map<QString, QString> AuditedSettings() const;
    void AuditSettingsChanged();
    void AuditChange(const QString& what, const QString& oldValue, const QString& newValue,
                     const QString& why = {});
    void AuditTrail1Click();
    std::unique_ptr<class TAuditWriter> Audit; // writes on a thread of its own
    std::map<QString, QString> AuditedNow;
    QAction* AuditTrail1 = nullptr;
    class QDialog* AuditDialog = nullptr;

    // ---- Alarm rules (FCommAlarmRules.cpp): the limits above with a delay, a hysteresis band
    // and a no-reading time; the state beside the chart; acknowledging with a comment.
    void CreateAlarmRules();
    void AlarmRulesReading();
    void AlarmRulesTick();
    void AlarmRulesEvents(const std::vector<TAlarmEvent>& events);
    void ShowAlarmState();
    void AlarmRules1Click();
    void Acknowledge1Click();
    TLoggerAlarms* AlarmRules = nullptr; // the recording's (Recording->Alarms())
    QLabel* AlarmStateLine = nullptr;
    QAction *AlarmRules1 = nullptr, *Acknowledge1 = nullptr;
    class QTimer* AlarmRulesTicker = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildVisibleArea();
    void BuildOutsideArea();
    void BuildHiddenControls();
    void BuildMenu();
    void CreateNonVisualComponents();
    void BindCommandMap();

    bool startupDone_ = false;
    std::vector<std::function<void()>> afterStartup_;
    TFCOMMEnvironment environment_;
    std::unique_ptr<IUserDialogs> ownDialogs_;
    IUserDialogs* dialogs_ = nullptr;
};

#include "app/HandlerGuard.h"

template <class F> bool TFCOMM::Guard(F&& handler) {
    return RunGuarded(*dialogs_, std::forward<F>(handler));
}
