#include "tools/command_lines.h"

#include "common/number_text.h"
#include "tools/command_parts.h"

#include <algorithm>
#include <cmath>

// The command of fast mode's lossless runs.
namespace mirdavel::tools {

QStringList lossless_pieces_command(const QString &ffmpeg, const CopySource &src, const std::vector<CutSpan> &cuts,
                                    const QString &codec)
{
    QStringList args = command_parts::verbose_head(ffmpeg);
    if (cuts.empty())
        return args;
    // The run reads from a whole second before its first piece to one after
    // its last: a whole second is a whole number of samples at every rate,
    // so a point lands on the same sample in every run that has it, whatever
    // second its run began at (a seek to the piece's own start would round
    // it once more). What lies outside the pieces goes nowhere.
    const double first = cuts.front().ss;
    const double last = cuts.back().to.value_or(first);
    const double origin = std::max(0.0, std::floor(first) - 1.0);
    if (origin > 0.0)
        args << QStringLiteral("-ss") << fixed_text(origin, 3);
    const bool ends = cuts.back().to.has_value();
    if (ends)
        args << QStringLiteral("-to") << fixed_text(std::ceil(last) + 1.0, 3);
    args << QStringLiteral("-i") << src.path;
    QStringList points;
    QString outputs;
    QString sinks;
    int gaps = 0;
    const auto gap = [&] {
        const QString name = QStringLiteral("g%1").arg(gaps++);
        outputs += QLatin1Char('[') + name + QLatin1Char(']');
        sinks += QStringLiteral(";[%1]anullsink").arg(name);
    };
    // `at`: where the next part begins.
    double at = origin;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        if (cuts[k].ss - at > 0.0000005) {
            if (!outputs.isEmpty())
                points << fixed_text(at - origin, 6);
            gap();
            points << fixed_text(cuts[k].ss - origin, 6);
        } else if (!outputs.isEmpty()) {
            points << fixed_text(cuts[k].ss - origin, 6);
        }
        outputs += QStringLiteral("[p%1]").arg(k);
        at = cuts[k].to.value_or(cuts[k].ss);
    }
    // A last piece without an end goes on to the source's end.
    if (ends) {
        points << fixed_text(at - origin, 6);
        gap();
    }
    QString graph = QStringLiteral("[0:a:0]");
    graph += points.isEmpty() ? QStringLiteral("anull") : QStringLiteral("asegment=timestamps=") + points.join(u'|');
    args << QStringLiteral("-filter_complex") << graph + outputs + sinks;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        args << QStringLiteral("-map") << QStringLiteral("[p%1]").arg(k) << QStringLiteral("-map")
             << QStringLiteral("0:v?");
        command_parts::leave_out_streams(args, src);
        // The source's chapters are its own times, not the piece's.
        args << QStringLiteral("-map_chapters") << QStringLiteral("-1") << QStringLiteral("-c:v")
             << QStringLiteral("copy") << QStringLiteral("-c:a") << codec;
        command_parts::add_tags(args, cuts[k].dst, cuts[k].tags);
        args << cuts[k].dst;
    }
    return args;
}

} // namespace mirdavel::tools
