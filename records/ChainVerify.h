#pragma once
// Checks a file against its line chain (LineChain.h): intact, or the first line that was changed,
// removed, inserted, moved or cut off at the end, or why it cannot be verified.
//
// A last line without its line end (cut short when the writing program was killed) is left out,
// as every reader of the file leaves it out; the lines before it verify on their own.

#include "records/ChainFastScan.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

enum class TChainVerdict { Intact, Broken, CannotVerify };

struct TChainVerification {
    TChainVerdict verdict = TChainVerdict::CannotVerify;
    int64_t lines = 0;        // whole lines that verified
    bool sealed = false;      // the chain ends with a seal that matches
    bool tornEnd = false;     // a last line without its end was left out
    int64_t firstBadLine = 0; // 1-based, when Broken
    QString what;             // the finding, as said to the user
};

// `key`: the installation's key (ChainKey.h). `bytesPerPart`: the size of the parts checked on
// all cores at once (ChainFastScan.h).
TChainVerification VerifyChain(const QString& dataPath, const QByteArray& key,
                               int64_t bytesPerPart = kChainScanBytesPerPart);
// "intact: 120 lines, sealed" / "line 7 was changed" / "cannot be verified: ..."
QString VerificationText(const TChainVerification& result);
