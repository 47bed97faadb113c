#pragma once
// rx47-cli audit [FILE]: exports the audit trail (by default this installation's) as a
// tab-separated table on standard output.

#include <QString>
#include <QStringList>

struct TCliEnvironment;

int RunAudit(const QStringList& arguments, const TCliEnvironment& environment);
QString AuditUsage();
