#include "cli/MetricsMerge.h"

#include <QList>
#include <map>

QByteArray MergedMetricsText(const std::vector<QByteArray>& texts) {
    struct TFamily {
        QByteArray head; // HELP and TYPE
        QByteArray samples;
    };
    std::vector<QByteArray> order;
    std::map<QByteArray, TFamily> families;
    for (const QByteArray& text : texts) {
        for (const QByteArray& line : text.split('\n')) {
            if (line.isEmpty())
                continue;
            const bool comment = line.startsWith("# ");
            // "# HELP name ...", "# TYPE name ...", "name{labels} value"
            const QByteArray name = comment
                                        ? line.split(' ').value(2)
                                        : line.left(line.indexOf(line.contains('{') ? '{' : ' '));
            auto [family, fresh] = families.try_emplace(name);
            if (fresh)
                order.push_back(name);
            if (!comment)
                family->second.samples += line + '\n';
            else if (family->second.samples.isEmpty() && !family->second.head.contains(line))
                family->second.head += line + '\n';
        }
    }
    QByteArray merged;
    for (const QByteArray& name : order)
        merged += families[name].head + families[name].samples;
    return merged;
}
