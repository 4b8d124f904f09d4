#include "tools/tool_locator.h"

#include <QCoreApplication>
#include <QTextStream>

// Until the main window exists, the program reports where it found the tools.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qputenv("PRODUCT_NAME", "Mirdavel");

    const mirdavel::tools::ToolPaths paths = mirdavel::tools::get_ff_paths();
    QTextStream out(stdout);
    const QString missing = QStringLiteral("（未找到）");
    out << "ffmpeg: " << paths.ffmpeg.value_or(missing) << '\n'
        << "ffprobe: " << paths.ffprobe.value_or(missing) << '\n';
    return mirdavel::tools::has_ffmpeg() ? 0 : 1;
}
