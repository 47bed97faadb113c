// USB link: the window's side of the link controller (control/LinkController.h). The handlers read
// the controls and call the controller; what it tells goes onto the device list, the Connect
// button, the history, the trace list, the readout and the message boxes.

#include "app/TFCOMM.h"

#include "base/Ansi.h"
#include "control/LinkController.h"
#include "link/DeviceList.h"
#include "link/UsbReports.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The trace and history lists are capped; the oldest lines go first, a batch at a time.
constexpr int kMaxListLines = 1000;
constexpr int kListTrimBatch = 100;

void AddSelectedLine(QListWidget* list, const QString& line) {
    if (list->count() >= kMaxListLines + kListTrimBatch)
        list->model()->removeRows(0, kListTrimBatch);
    list->addItem(line);
    list->setCurrentRow(list->count() - 1);
}

// What the link controller tells, on the window's controls. Runs while the controller is being
// made too (its first device list), before the window holds it.
class TWindowLinkView : public ILinkListener {
public:
    explicit TWindowLinkView(TFCOMM& window) : w_(window) {}

    uint32_t LineBaudRate() override {
        return BaudRateFromBoxes(w_.B2400->isChecked(), w_.B4800->isChecked(),
                                 w_.B9600->isChecked());
    }
    TDecodeSettings DecodeSettings() override {
        TDecodeSettings settings;
        settings.DecimalSep = w_.DecimalSep;
        settings.PlotTemperature = w_.RHORTEMP->isChecked();
        return settings;
    }
    void DeviceListChanged(const QStringList& captions, int selectedRow) override {
        w_.ReadBtn->setChecked(false);
        // The controller chose the line already; the list only shows it.
        const QSignalBlocker quiet(w_.DevListBox);
        w_.DevListBox->clear();
        w_.DevListBox->addItems(captions);
        w_.DevListBox->setCurrentRow(selectedRow);
    }
    void UsbLinkDown() override { w_.USBCon->setChecked(false); }
    void SerialLinkDown() override { w_.BtDiscon1Click(); }
    void FrameDecoded(const std::optional<TMeasurement>& measurement, bool complete) override {
        w_.ShowDecodedFrame(measurement, complete);
    }
    void FrameTextChanged() override {
        w_.USBtxt1->setText(AnsiToQString(w_.Readout.USBtxt1));
        w_.USBtxt->setText(AnsiToQString(w_.Readout.USBtxt));
    }
    void ReadoutChanged() override { w_.ShowReadout(); }
    void HistoryLine(const QString& line) override { w_.AddHistoryLine(line); }
    void TraceLine(const QString& line) override { AddSelectedLine(w_.ListBox1, line); }
    void Message(const QString& text) override {
        w_.Dialogs().ShowMessage(text, TMessageIcon::Information);
    }

private:
    TFCOMM& w_;
};

} // namespace

// ---- Components -----------------------------------------------------------------------------

void TFCOMM::CreateLinkComponents() {
    // One line per report or command: spare the lists a size query per line.
    ListBox1->setUniformItemSizes(true);
    HistoryListBox->setUniformItemSizes(true);
    // Made after the device list, the history and the Connect button: its first device change
    // already shows on them.
    linkView_ = std::make_unique<TWindowLinkView>(*this);
    Link = std::make_unique<TLinkController>(*linkView_, State, Readout, environment_.hidPlatform,
                                             this);
    connect(DevListBox, &QListWidget::currentRowChanged, Link.get(),
            [this](int row) { Link->SelectRow(row); });
}

void TFCOMM::AddHistoryLine(const QString& line) {
    AddSelectedLine(HistoryListBox, line);
}

QString TFCOMM::DeviceCaption(THidDevice* hidDev) {
    return ListedDeviceCaption(*hidDev);
}

// ---- Device list ----------------------------------------------------------------------------

bool TFCOMM::HidCtlEnumerate(THidDevice* hidDev, int32_t idx) {
    return Link->Enumerate(hidDev, idx);
}

void TFCOMM::HidCtlDeviceChange() {
    Link->DeviceChange();
}

void TFCOMM::HidCtlArrival(THidDevice* hidDev) {
    Link->Arrival(hidDev);
}

void TFCOMM::HidCtlRemoval(THidDevice* hidDev) {
    Link->Removal(hidDev);
}

void TFCOMM::HidCtlDeviceDataError(THidDevice* hidDev, uint32_t error) {
    Link->DeviceDataError(hidDev, error);
}

// ---- Reports to the cable -------------------------------------------------------------------

void TFCOMM::ReadBtnClick() {
    if (!Link->StopReaderOfSelected())
        ReadBtn->setChecked(false);
}

void TFCOMM::SetFeatureClick() {
    Link->SendFeatureReport();
}

void TFCOMM::SendUSBData(uint8_t command) {
    Link->SendCommand(command);
}

void TFCOMM::SendDataClick() {
    Link->SendDataReport();
}

// ---- Connect and disconnect -----------------------------------------------------------------

void TFCOMM::USBConClick() {
    Link->Press(USBCon->isChecked());
}

// ---- Watchdog and debug commands ------------------------------------------------------------

void TFCOMM::ConTimerTimer() {
    Link->WatchdogTick();
}

void TFCOMM::DegugClick() {
    SetFeatureClick();
    SendUSBData(kLoggerDebug);
}

void TFCOMM::CONokNDblClick() {
    Degug->show();
}

void TFCOMM::ClearBtnClick() {
    HistoryListBox->clear();
    Memo1->clear();
}

// ---- Input reports --------------------------------------------------------------------------

void TFCOMM::USBRData(THidDevice* hidDev, uint8_t reportID, const uint8_t* data, uint16_t size) {
    Link->TakeReport(hidDev, reportID, data, size);
}
