#pragma once
// rx47-cli verify FILE...: checks recording journals and the audit log against their hash chains
// with this installation's key; one line per file, exit code 1 unless every file is intact.

#include <QString>
#include <QStringList>

struct TCliEnvironment;

int RunVerify(const QStringList& arguments, const TCliEnvironment& environment);
QString VerifyUsage();
