// Serial link: the COM port commands. The port, its framing and the decode of its frames are the
// link controller's (control/LinkController.h); the window shows the link's state.

#include "app/TFCOMM.h"

#include "control/LinkController.h"

#include <QAction>
#include <QPushButton>
#include <QToolButton>

void TFCOMM::SerialStartup() {
    Link->StartSerial();
}

void TFCOMM::H55RData(TCommPortDriver* /*sender*/, const uint8_t* dataPtr, int32_t dataSize) {
    Link->TakeSerialBytes(dataPtr, dataSize);
}

bool TFCOMM::OpenSerialPort() {
    return Link->OpenSerialPort();
}

void TFCOMM::BTCon1Click() {
    // A port that does not open is said once; the window stays disconnected.
    if (!OpenSerialPort()) {
        COMCon->setChecked(false);
        return;
    }
    START1->setChecked(true);
    START1->setEnabled(false);
    STOP1->setEnabled(true);
    STOP1->setChecked(false);
    BTCon->hide();
    BtDiscon->show();
    for (QPushButton* port : {BtCOM1, BtCOM2, BtCOM3, BtCOM4})
        port->setEnabled(false);
    ShowLinkState();
}

void TFCOMM::BtDiscon1Click() {
    START1->setChecked(false);
    START1->setEnabled(true);
    STOP1->setEnabled(false);
    STOP1->setChecked(true);
    Link->CloseSerialPort();
    BTCon->show();
    BtDiscon->hide();
    for (QPushButton* port : {BtCOM1, BtCOM2, BtCOM3, BtCOM4})
        port->setEnabled(true);
    ShowLinkState();
}

void TFCOMM::COMConClick() {
    if (COMCon->isChecked())
        BTCon1Click();
    else
        BtDiscon1Click();
}

void TFCOMM::Button3Click() {
    SerialStartup();
    OpenSerialPort();
    ShowLinkState();
}

void TFCOMM::Button2Click() {
    Link->StepSerialSpeed();
}
