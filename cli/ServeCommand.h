#pragma once
// rx47-cli serve: every logger on the machine's USB bus, as one service (cli/ServeService.h).

#include <QString>
#include <QStringList>

struct TCliEnvironment;

int RunServe(const QStringList& arguments, const TCliEnvironment& environment);
QString ServeUsage();
