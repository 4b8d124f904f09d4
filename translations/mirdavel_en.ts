<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Cli</name>
    <message>
        <source>选项 %1 需要一个值</source>
        <translation>option %1 needs a value</translation>
    </message>
    <message>
        <source>选项 %1 不接受值</source>
        <translation>option %1 takes no value</translation>
    </message>
    <message>
        <source>未知的处理模式：%1（可用 fast、normal、precise）</source>
        <translation>unknown mode: %1 (use fast, normal or precise)</translation>
    </message>
    <message>
        <source>未知的编码预设：%1（可用 %2）</source>
        <translation>unknown encoder preset: %1 (use one of %2)</translation>
    </message>
    <message>
        <source>线程数必须是正整数：%1</source>
        <translation>the thread count must be a positive whole number: %1</translation>
    </message>
    <message>
        <source>[提示] 线程数“%1”超过 CPU 核心数 %2，按 %2 个线程处理</source>
        <translation>[Note] Thread count &quot;%1&quot; is more than the CPU cores (%2); using %2</translation>
    </message>
    <message>
        <source>分片“%1”无效：应为 K/N，N 为正整数，K 从 1 到 N</source>
        <translation>invalid shard &quot;%1&quot;: expected K/N, with N a positive whole number and K from 1 to N</translation>
    </message>
    <message>
        <source>未知的语言：%1（可用 zh、en）</source>
        <translation>unknown language: %1 (use zh or en)</translation>
    </message>
    <message>
        <source>未知的选项：%1</source>
        <translation>unknown option: %1</translation>
    </message>
    <message>
        <source>--null 只能与 --files-from 一起使用</source>
        <translation>--null can only be used with --files-from</translation>
    </message>
    <message>
        <source>请给出至少一个文件或文件夹</source>
        <translation>give at least one file or folder</translation>
    </message>
    <message>
        <source>无法读取文件列表“%1”：%2</source>
        <translation>cannot read the file list &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>[分片] 第 %1/%2 份：共 %3 个文件，本份处理 %4 个</source>
        <translation>[Shard] Share %1/%2: %4 of the %3 files</translation>
    </message>
    <message>
        <source>mirdavel-cli: %1
（mirdavel-cli --help 查看用法）
</source>
        <translation>mirdavel-cli: %1
(see mirdavel-cli --help for usage)
</translation>
    </message>
    <message>
        <source>[%1%2] %3%  %4/%5 个文件</source>
        <translation>[%1%2] %3%  %4/%5 files</translation>
    </message>
    <message>
        <source>（默认 %1）</source>
        <translation> (default %1)</translation>
    </message>
    <message>
        <source>用法: mirdavel-cli [选项] 路径...
  路径...                  文件与文件夹，按“添加文件…”/拖入的规则展开并筛选媒体文件
</source>
        <translation>Usage: mirdavel-cli [options] path...
  path...                 files and folders, expanded and filtered for media files as &quot;Add files…&quot; and drops are
</translation>
    </message>
    <message>
        <source>退出码:
  0    全部成功
  1    有文件失败，有给出的路径无法使用，或旧片段无法移到回收站而保留
  2    用法错误、参数错误或缺少 ffmpeg
  129  终端已断开（SIGHUP）
  130  被 Ctrl-C 中断
  141  标准输出已关闭（例如接在 | head 之后）
  143  被终止（SIGTERM）
  129、141、143 时正在运行的 ffmpeg 立即结束，其未完成的文件被删除
</source>
        <translation>Exit statuses:
  0    all files done
  1    some file failed, a given path could not be used, or earlier pieces were kept because they could not go to the trash
  2    usage error, bad parameter or ffmpeg missing
  129  the terminal hung up (SIGHUP)
  130  interrupted by Ctrl-C
  141  standard output was closed (for example by | head)
  143  terminated (SIGTERM)
  with 129, 141 and 143 the running ffmpeg is ended at once and its unfinished files are removed
</translation>
    </message>
    <message>
        <source>工具无输出时限必须是不小于 0 的秒数：%1</source>
        <translation>The tool silence limit must be a number of seconds of at least 0: %1</translation>
    </message>
    <message>
        <source>  --trim-only             仅裁剪头尾（不分割）
  --dry-run               只打印将要执行的 ffmpeg 命令，不写任何文件
  --plan-json             每个文件输出一行 JSON：时长、切点、对齐静音的移动、片段名等，不切割、不写任何文件
  --files-from FILE       从文件读取路径，每行一个（- 为标准输入），接在参数中的路径之后
  --null                  --files-from 的路径以 NUL 字符分隔（配合 find -print0）
  --shard K/N             只处理展开后文件列表的第 K 份（共 N 份，K 从 1 开始）：
                          第 K、K+N、K+2N… 个文件；各份互不重叠，合起来即整个列表
  --lang zh|en            界面与日志的语言（默认随系统区域设置，或 MIRDAVEL_LANG）
  --help  --version
</source>
        <translation>  --trim-only             only trim heads and tails (no splitting)
  --dry-run               only print the ffmpeg commands that would run; write no files
  --plan-json             print one JSON line per file: duration, cuts, snapped moves, piece names and more; cut nothing, write no files
  --files-from FILE       read paths from FILE, one a line (- for standard input), after those given as arguments
  --null                  the paths of --files-from are separated by NUL characters (as find -print0 writes them)
  --shard K/N             process only share K of N of the expanded file list (K counts from 1):
                          files K, K+N, K+2N…; the shares do not overlap and together make the whole list
  --lang zh|en            language of the messages and the log (default: the system locale, or MIRDAVEL_LANG)
  --help  --version
</translation>
    </message>
    <message>
        <source>--plan-json 不能与 --trim-only 一起使用</source>
        <translation>--plan-json cannot be used with --trim-only</translation>
    </message>
    <message>
        <source>未知的分割方式：%1（可用 equal、fixed、random、chapters、cue、size）</source>
        <translation>unknown split method: %1 (use equal, fixed, random, chapters, cue or size)</translation>
    </message>
</context>
<context>
    <name>Common</name>
    <message>
        <source>无法转换为整数：%1</source>
        <translation>cannot convert to a whole number: %1</translation>
    </message>
</context>
<context>
    <name>Jobs</name>
    <message>
        <source>正在停止：等待运行中的片段完成（再次停止则立即结束）</source>
        <translation>Stopping: waiting for the running pieces to finish (stop again to end at once)</translation>
    </message>
    <message>
        <source>提示：命令行过长可能导致失败，已提供分批方案；若仍失败，请适当增大随机上限/下限或改用非极速模式。</source>
        <translation>Note: a command line that is too long can fail, so the cuts are made in batches; if it still fails, raise the random minimum/maximum or turn off fast mode.</translation>
    </message>
    <message>
        <source> 等 %1 个</source>
        <translation> and others (%1 in all)</translation>
    </message>
    <message>
        <source>处理结束：成功 %1 个文件，跳过 %2 个，失败 %3 个，已停止 %4 个；共 %5 个片段</source>
        <translation>Finished: %1 done, %2 skipped, %3 failed, %4 stopped; pieces written: %5</translation>
    </message>
    <message>
        <source>[跳过] %1: 位于本任务的输出文件夹中，不作为源文件</source>
        <translation>[Skipped] %1: it lies in an output folder of this job, so it is not a source</translation>
    </message>
    <message>
        <source>[跳过] %1: 已随其 CUE 文件 %2 一起按音轨分割，不再单独分割</source>
        <translation>[Skipped] %1: it is split at the tracks of its cue sheet %2, so it is not split again on its own</translation>
    </message>
    <message>
        <source>[时长探测失败，将以未知时长处理] %1: %2</source>
        <translation>[Duration probe failed; treating the length as unknown] %1: %2</translation>
    </message>
    <message>
        <source>预估总片段数: %1（极速模式下为近似值）</source>
        <translation>Estimated pieces in all: %1 (approximate in fast mode)</translation>
    </message>
    <message>
        <source>将处理 %1 个文件；示例: %2</source>
        <translation>Files to process: %1; for example: %2</translation>
    </message>
    <message>
        <source>正在处理 %1 个文件</source>
        <translation>Processing files: %1</translation>
    </message>
    <message>
        <source>启动 %1 个工作线程</source>
        <translation>Worker threads started: %1</translation>
    </message>
    <message>
        <source>已停止 [%1]: 已写入 %2 个片段（共 %3 段）</source>
        <translation>Stopped [%1]: %2 of %3 pieces written</translation>
    </message>
    <message>
        <source>已停止 [%1]: 已写入 %2 个片段</source>
        <translation>Stopped [%1]: pieces written: %2</translation>
    </message>
    <message>
        <source>处理失败 [%1]: %2</source>
        <translation>Failed [%1]: %2</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>处理完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>打开文件夹失败: 没有输出文件夹</source>
        <translation>Could not open a folder: there is no output folder</translation>
    </message>
    <message>
        <source>用户主动停止处理</source>
        <translation>Stopped by the user</translation>
    </message>
    <message>
        <source>立即停止：结束运行中的 ffmpeg</source>
        <translation>Stopping at once: ending the running ffmpeg</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 分 %2 秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 小时 %2 分 %3 秒</source>
        <translation>%1 h %2 min %3 s</translation>
    </message>
    <message>
        <source>%1%2不是有效的数字</source>
        <translation>%1 %2 is not a valid number</translation>
    </message>
    <message>
        <source>%1未填写</source>
        <translation>%1 is empty</translation>
    </message>
    <message>
        <source>%1%2小于 0，按 0 秒处理</source>
        <translation>%1 %2 is below 0; using 0 seconds</translation>
    </message>
    <message>
        <source>份数</source>
        <translation>Parts</translation>
    </message>
    <message>
        <source>%1%2超过单个文件的上限 %3 段，请减少份数</source>
        <translation>%1 %2 exceeds the limit of %3 pieces per file; use fewer parts</translation>
    </message>
    <message>
        <source>%1%2小于 1，按 1 份处理（整个文件为一段）</source>
        <translation>%1 %2 is below 1; using 1 part (the whole file as one piece)</translation>
    </message>
    <message>
        <source>每段秒数</source>
        <translation>Seconds per piece</translation>
    </message>
    <message>
        <source>每段秒数必须大于 0（当前为%1）</source>
        <translation>Seconds per piece must be greater than 0 (now %1)</translation>
    </message>
    <message>
        <source>每段秒数不能短于 %1 秒（当前为%2）</source>
        <translation>Seconds per piece cannot be less than %1 seconds (now %2)</translation>
    </message>
    <message>
        <source>随机范围下限</source>
        <translation>Random range minimum</translation>
    </message>
    <message>
        <source>随机范围上限</source>
        <translation>Random range maximum</translation>
    </message>
    <message>
        <source>随机范围%1无效，上限必须大于 0</source>
        <translation>Random range %1 is invalid: the maximum must be greater than 0</translation>
    </message>
    <message>
        <source>随机范围%1无效，上限不能短于 %2 秒</source>
        <translation>Random range %1 is invalid: the maximum cannot be less than %2 seconds</translation>
    </message>
    <message>
        <source>随机范围%1无效，下限不能大于上限</source>
        <translation>Random range %1 is invalid: the minimum cannot be greater than the maximum</translation>
    </message>
    <message>
        <source>去片头</source>
        <translation>Trim head</translation>
    </message>
    <message>
        <source>去片尾</source>
        <translation>Trim tail</translation>
    </message>
    <message>
        <source>CRF 必须是 0 到 51 之间的数（当前为%1）</source>
        <translation>CRF must be a number from 0 to 51 (now %1)</translation>
    </message>
    <message>
        <source>CRF%1不是整数，按 %2 处理</source>
        <translation>CRF %1 is not a whole number; using %2</translation>
    </message>
    <message>
        <source>音频码率</source>
        <translation>Audio bitrate</translation>
    </message>
    <message>
        <source>%1%2不是 ffmpeg 的码率写法（如 192k、128000）</source>
        <translation>%1 %2 is not a bitrate as ffmpeg writes it (such as 192k or 128000)</translation>
    </message>
    <message>
        <source>未检测到 ffmpeg/ffprobe。</source>
        <translation>ffmpeg/ffprobe not found.</translation>
    </message>
    <message>
        <source>未检测到 ffmpeg/ffprobe。
已尝试：程序内置/同目录（ffmpeg\bin 或 ffbin）、C:\FFmpeg\bin、PATH、%1 缓存</source>
        <translation>ffmpeg/ffprobe not found.
Looked in: the program&apos;s own folder (ffmpeg\bin or ffbin), C:\FFmpeg\bin, PATH, the %1 cache</translation>
    </message>
    <message>
        <source>未找到</source>
        <translation>not found</translation>
    </message>
    <message>
        <source>缺少依赖</source>
        <translation>Missing dependency</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>请先添加或拖入媒体文件/文件夹</source>
        <translation>Add or drop media files or folders first</translation>
    </message>
    <message>
        <source>参数错误</source>
        <translation>Invalid entries</translation>
    </message>
    <message>
        <source>份数“%1”不是有效的整数</source>
        <translation>Parts &quot;%1&quot; is not a valid whole number</translation>
    </message>
    <message>
        <source>CRF 不是有效数字：%1</source>
        <translation>CRF is not a valid number: %1</translation>
    </message>
    <message>
        <source>；用时 %1</source>
        <translation>; time taken %1</translation>
    </message>
    <message>
        <source>；输出文件夹: %1</source>
        <translation>; output folder: %1</translation>
    </message>
    <message>
        <source>文件列表准备失败: %1</source>
        <translation>Could not prepare the file list: %1</translation>
    </message>
    <message>
        <source>[仅裁剪] 无法创建输出文件夹: %1</source>
        <translation>[Trim only] Could not create the output folder: %1</translation>
    </message>
    <message>
        <source>成功处理: %1</source>
        <translation>Done: %1</translation>
    </message>
    <message>
        <source>“%1”</source>
        <translation>&quot;%1&quot;</translation>
    </message>
    <message>
        <source>[提示] %1</source>
        <translation>[Note] %1</translation>
    </message>
    <message>
        <source>检测到 ffmpeg: %1</source>
        <translation>Found ffmpeg: %1</translation>
    </message>
    <message>
        <source>检测到 ffprobe: %1</source>
        <translation>Found ffprobe: %1</translation>
    </message>
    <message>
        <source>静音搜索半径</source>
        <translation>Silence search radius</translation>
    </message>
    <message>
        <source>静音搜索半径必须大于 0 秒（当前为%1）</source>
        <translation>The silence search radius must be above 0 seconds (now %1)</translation>
    </message>
    <message>
        <source>静音阈值</source>
        <translation>Silence threshold</translation>
    </message>
    <message>
        <source>静音阈值不能高于 0 dB（当前为%1）</source>
        <translation>The silence threshold cannot be above 0 dB (now %1)</translation>
    </message>
    <message>
        <source>最短静音</source>
        <translation>Shortest silence</translation>
    </message>
    <message>
        <source>最短静音必须大于 0 秒（当前为%1）</source>
        <translation>The shortest silence must be above 0 seconds (now %1)</translation>
    </message>
    <message>
        <source>每段秒数不能超过 %1 秒（当前为%2）</source>
        <translation>Seconds per piece cannot be more than %1 seconds (now %2)</translation>
    </message>
    <message>
        <source>随机范围%1无效，上限不能超过 %2 秒</source>
        <translation>Random range %1 is invalid: the maximum cannot be more than %2 seconds</translation>
    </message>
    <message>
        <source>最短静音必须在 %1 到 %2 秒之间（当前为%3）</source>
        <translation>The shortest silence must be between %1 and %2 seconds (now %3)</translation>
    </message>
    <message>
        <source>%1%2没有单位，按每秒 %3 比特处理；是否想写 %3k？</source>
        <translation>%1 %2 has no unit and means %3 bits per second; did you mean %3k?</translation>
    </message>
    <message>
        <source>未检测到 ffmpeg/ffprobe。
已尝试：程序内置/同目录（ffmpeg/bin 或 ffbin）、PATH、%1 缓存</source>
        <translation>ffmpeg/ffprobe not found.
Looked in: the program&apos;s own folder (ffmpeg/bin or ffbin), PATH, the %1 cache</translation>
    </message>
    <message>
        <source>片段大小上限</source>
        <translation>Largest piece size</translation>
    </message>
    <message>
        <source>%1%2不是有效的大小（如 25M、700K、1.5G 或字节数）</source>
        <translation>%1 %2 is not a valid size (such as 25M, 700K, 1.5G or a number of bytes)</translation>
    </message>
    <message>
        <source>%1不能小于 %2（当前为%3）</source>
        <translation>%1 cannot be less than %2 (now %3)</translation>
    </message>
</context>
<context>
    <name>Params</name>
    <message>
        <source>输出目录（为空则输出到各源文件旁）</source>
        <translation>output folder (empty: beside each source file)</translation>
    </message>
    <message>
        <source>递归搜索子文件夹（包含子文件夹）</source>
        <translation>search sub-folders too (include sub-folders)</translation>
    </message>
    <message>
        <source>均等份数</source>
        <translation>number of equal parts</translation>
    </message>
    <message>
        <source>每段秒数</source>
        <translation>seconds per piece</translation>
    </message>
    <message>
        <source>随机范围下限（秒）</source>
        <translation>random range minimum (seconds)</translation>
    </message>
    <message>
        <source>随机范围上限（秒）</source>
        <translation>random range maximum (seconds)</translation>
    </message>
    <message>
        <source>保留最后不足时长的片段（默认保留）</source>
        <translation>keep a last piece shorter than the rest (kept by default)</translation>
    </message>
    <message>
        <source>切点对齐静音：每个切点移到前后 W 秒内最近一段静音的中点</source>
        <translation>cut at pauses: move each cut to the middle of the nearest silence within W seconds</translation>
    </message>
    <message>
        <source>静音阈值（dB）</source>
        <translation>silence threshold (dB)</translation>
    </message>
    <message>
        <source>最短静音秒数</source>
        <translation>shortest silence in seconds</translation>
    </message>
    <message>
        <source>生成片段清单：在片段旁写出 &lt;名称&gt;_pieces.csv</source>
        <translation>write a list of the pieces: &lt;name&gt;_pieces.csv beside them</translation>
    </message>
    <message>
        <source>为片段写入标签：音轨号 n/N、标题（章节或音轨的标题，否则为片段名），按CUE分轨时还有专辑、艺术家（默认写入）</source>
        <translation>write tags to the pieces: track number n/N, title (the chapter's or the track's, else the piece's name), and from a cue sheet album and artist (on by default)</translation>
    </message>
    <message>
        <source>去片头秒数</source>
        <translation>seconds trimmed from the head</translation>
    </message>
    <message>
        <source>去片尾秒数</source>
        <translation>seconds trimmed from the tail</translation>
    </message>
    <message>
        <source>工作线程数（默认与窗口相同，不超过 CPU 核心数）</source>
        <translation>worker threads (default as in the window, at most the CPU core count)</translation>
    </message>
    <message>
        <source>完成后打开输出文件夹</source>
        <translation>open the output folder when done</translation>
    </message>
    <message>
        <source>精确模式的编码预设</source>
        <translation>encoder preset of precise mode</translation>
    </message>
    <message>
        <source>精确模式的 CRF</source>
        <translation>CRF of precise mode</translation>
    </message>
    <message>
        <source>精确模式的音频码率</source>
        <translation>audio bitrate of precise mode</translation>
    </message>
    <message>
        <source>极速 / 普通 / 精确模式（默认 fast）</source>
        <translation>fast / normal / precise mode (default fast)</translation>
    </message>
    <message>
        <source>ffmpeg 或 ffprobe 连续 S 秒没有任何输出即被结束（默认 300；0 为不限）</source>
        <translation>End ffmpeg or ffprobe when it gives no output for S seconds (default 300; 0: no limit)</translation>
    </message>
    <message>
        <source>片段名称模板（为空则用默认名称）：{stem} 源文件名、{n} 或 {n:02} 序号、{count} 片段数、{title} 章节标题、{start}/{end} 起止时间（如 01m30s）、{start_s}/{end_s} 起止秒数、{ext} 扩展名</source>
        <translation>name pattern of the pieces (empty: the default names): {stem} the source&apos;s name, {n} or {n:02} the number, {count} the number of pieces, {title} the chapter&apos;s title, {start}/{end} the start and end (such as 01m30s), {start_s}/{end_s} the same in seconds, {ext} the extension</translation>
    </message>
    <message>
        <source>分割方式（默认 equal；chapters 按章节；cue 按同名或指定的 CUE 文件分轨；size 按文件大小）</source>
        <translation>how to split (default equal; chapters: at the file&apos;s chapters; cue: at the tracks of its cue sheet, or of the sheet given; size: into pieces under a size)</translation>
    </message>
    <message>
        <source>按文件大小分割：每个片段不超过 N（单位 K、M、G 按 1024 进位，不带单位为字节，如 25M）</source>
        <translation>split into pieces of at most N each (units K, M, G are powers of 1024; without a unit, bytes; such as 25M)</translation>
    </message>
</context>
<context>
    <name>Platform</name>
    <message>
        <source>文件夹不存在：%1</source>
        <translation>the folder does not exist: %1</translation>
    </message>
    <message>
        <source>%1：未找到 xdg-open（未安装 xdg-utils）</source>
        <translation>%1: xdg-open not found (xdg-utils is not installed)</translation>
    </message>
    <message>
        <source>%1：未找到 %2</source>
        <translation>%1: %2 not found</translation>
    </message>
    <message>
        <source>%1 未启动：正在结束所有工具</source>
        <translation>%1 not started: all tools are being ended</translation>
    </message>
    <message>
        <source>%1 未运行：同时运行的工具过多</source>
        <translation>%1 did not run: too many tools running at once</translation>
    </message>
    <message>
        <source>无错误输出</source>
        <translation>no error output</translation>
    </message>
    <message>
        <source>%1 执行失败（退出码 %2）：%3</source>
        <translation>%1 failed (exit status %2): %3</translation>
    </message>
    <message>
        <source>找不到 %1</source>
        <translation>cannot find %1</translation>
    </message>
    <message>
        <source>已打开输出目录: %1</source>
        <translation>Opened the output folder: %1</translation>
    </message>
    <message>
        <source>打开文件夹失败: %1</source>
        <translation>Could not open the folder: %1</translation>
    </message>
    <message>
        <source>%1 已有 %2 秒没有任何输出，已被结束</source>
        <translation>%1 gave no output for %2 s and was ended</translation>
    </message>
</context>
<context>
    <name>Sources</name>
    <message>
        <source>[跳过] %1: 名称含有本系统编码无法表示的字符</source>
        <translation>[Skipped] %1: the name has characters this system&apos;s encoding cannot represent</translation>
    </message>
    <message>
        <source>[跳过] %1: 文件或文件夹不存在</source>
        <translation>[Skipped] %1: no such file or folder</translation>
    </message>
    <message>
        <source>[跳过] %1: 不是普通文件</source>
        <translation>[Skipped] %1: not a regular file</translation>
    </message>
    <message>
        <source>[跳过] %1: 文件夹中没有媒体文件</source>
        <translation>[Skipped] %1: the folder holds no media files</translation>
    </message>
</context>
<context>
    <name>Split</name>
    <message>
        <source>[提示] 当前文件为视频：极速模式通常按关键帧切分，切点可能与设定秒数存在偏差；若遇到偏差，请关闭极速模式改用普通模式，或启用精确模式（重编码）。</source>
        <translation>[Note] This file is a video: fast mode usually cuts at keyframes, so the cut points may differ from the seconds set; if they do, turn off fast mode and use normal mode, or turn on precise mode (re-encoding).</translation>
    </message>
    <message>
        <source>[精确模式] 已启用重编码切割：切点更准确但速度更慢；输出将为 mp4（视频）/m4a（音频）。</source>
        <translation>[Precise mode] Cutting with re-encoding: exact cut points, but slower; the output is mp4 (video) or m4a (audio).</translation>
    </message>
    <message>
        <source>[跳过] %1 无有效时长</source>
        <translation>[Skipped] %1 has no valid duration</translation>
    </message>
    <message>
        <source>[极速] 固定秒数切割，segment_time=%1s</source>
        <translation>[Fast] Fixed-length pieces, segment_time=%1s</translation>
    </message>
    <message>
        <source>[极速] 均等份切割，parts=%1</source>
        <translation>[Fast] Equal parts, parts=%1</translation>
    </message>
    <message>
        <source>[极速] 随机切割，范围=%1-%2s，边界数=%3</source>
        <translation>[Fast] Random lengths, range=%1-%2s, cut points=%3</translation>
    </message>
    <message>
        <source>只写出 %1 个片段，计划 %2 个（源文件的内容可能不完整）</source>
        <translation>only %1 of the %2 planned pieces were written (the source file may be incomplete)</translation>
    </message>
    <message>
        <source>为片段写入标签失败，片段保持原样：%1</source>
        <translation>Writing tags to the pieces failed; the pieces are as they were: %1</translation>
    </message>
    <message>
        <source>[跳过] %1: 最后一段只有 %2 秒，不足一帧（%3 秒），未写出</source>
        <translation>[Skipped] %1: the last piece is only %2 seconds, less than one frame (%3 seconds); not written</translation>
    </message>
    <message>
        <source>[跳过] %1 不足一个完整片段（未保留最后不足时长的片段）</source>
        <translation>[Skipped] %1 is shorter than one full piece (a short last piece is not kept)</translation>
    </message>
    <message>
        <source>[提示] 已将上次的片段清单“%1”移到回收站（%2）</source>
        <translation>[Note] The earlier piece report &quot;%1&quot; moved to the trash (%2)</translation>
    </message>
    <message>
        <source>[提示] 上次的片段清单“%1”无法移到回收站，已保留（%2）</source>
        <translation>[Note] The earlier piece report &quot;%1&quot; could not be moved to the trash and was kept (%2)</translation>
    </message>
    <message>
        <source>[提示] 已将上次留下的 %1 个“%2”旧片段移到回收站（%3）</source>
        <translation>[Note] Old &quot;%2&quot; pieces left by an earlier run moved to the trash: %1 (%3)</translation>
    </message>
    <message>
        <source>[提示] 上次留下的 %1 个“%2”旧片段无法移到回收站，已保留（%3）</source>
        <translation>[Note] Old &quot;%2&quot; pieces left by an earlier run that could not be moved to the trash and were kept: %1 (%3)</translation>
    </message>
    <message>
        <source>[提示] %1 与前面的文件同名且输出到同一文件夹，其输出改用名称“%2”</source>
        <translation>[Note] %1 has the same name as an earlier file with the same output folder; its output is named &quot;%2&quot; instead</translation>
    </message>
    <message>
        <source>切割段数过多：约 %1 段，超过单个文件的上限 %2 段，请增大每段秒数或减少份数</source>
        <translation>Too many pieces: about %1, over the limit of %2 per file; raise the seconds per piece or use fewer parts</translation>
    </message>
    <message>
        <source>每段秒数必须大于 0（当前为 %1）</source>
        <translation>Seconds per piece must be greater than 0 (now %1)</translation>
    </message>
    <message>
        <source>随机秒数范围无效（%1-%2），最大秒数必须是大于 0 的有限数</source>
        <translation>Invalid random range (%1-%2): the maximum must be a finite number greater than 0</translation>
    </message>
    <message>
        <source>切割片段过短：第 %1 段约 %2 秒，短于 %3 秒的下限，请增大每段秒数或减少份数</source>
        <translation>Pieces too short: piece %1 is about %2 seconds, under the minimum of %3 seconds; raise the seconds per piece or use fewer parts</translation>
    </message>
    <message>
        <source>[仅裁剪] 片头 %1s, 片尾 %2s</source>
        <translation>[Trim only] head %1s, tail %2s</translation>
    </message>
    <message>
        <source>[跳过] %1: 去除片头片尾后没有剩余内容</source>
        <translation>[Skipped] %1: nothing is left after trimming the head and tail</translation>
    </message>
    <message>
        <source>[极速] 固定秒数切割（对齐静音），每段约 %1s，边界数=%2</source>
        <translation>[Fast] Fixed-seconds split (snapped to silences), about %1s a piece, boundaries=%2</translation>
    </message>
    <message>
        <source>[提示] %1 没有音频流，无法对齐静音，按原切点切割</source>
        <translation>[Note] %1 has no audio stream to find silences in; cut at the planned points</translation>
    </message>
    <message>
        <source>[对齐静音] %1：检测到 %2 段静音，%3 个切点中 %4 个移到了静音处</source>
        <translation>[Snap] %1: %2 silences found, %4 of %3 cuts moved into silences</translation>
    </message>
    <message>
        <source>：%1</source>
        <translation>: %1</translation>
    </message>
    <message>
        <source> 等</source>
        <translation> and more</translation>
    </message>
    <message>
        <source>章节 %1</source>
        <translation>Chapter %1</translation>
    </message>
    <message>
        <source>文件中没有章节，无法按章节分割</source>
        <translation>The file has no chapters; it cannot be split at chapters</translation>
    </message>
    <message>
        <source>去除片头片尾后的范围内没有章节，无法按章节分割</source>
        <translation>No chapter lies within the head and tail trims; the file cannot be split at chapters</translation>
    </message>
    <message>
        <source>[极速] 按章节切割，章节数=%1</source>
        <translation>[Fast] At chapters, chapters=%1</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>计划开始</source>
        <translation>Planned start</translation>
    </message>
    <message>
        <source>计划结束</source>
        <translation>Planned end</translation>
    </message>
    <message>
        <source>实际开始</source>
        <translation>Actual start</translation>
    </message>
    <message>
        <source>实际时长</source>
        <translation>Actual duration</translation>
    </message>
    <message>
        <source>差值</source>
        <translation>Difference</translation>
    </message>
    <message>
        <source>移到静音</source>
        <translation>Moved to a silence</translation>
    </message>
    <message>
        <source>是</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>否</source>
        <translation>no</translation>
    </message>
    <message>
        <source>[片段清单] %1：写出 %2 个片段，与计划最大相差 %3 秒</source>
        <translation>[Piece list] %1: %2 pieces written, at most %3 seconds from the plan</translation>
    </message>
    <message>
        <source>片段只写到 %1 秒，应到约 %2 秒（源文件的内容可能不完整）</source>
        <translation>The pieces reach only %1 s, about %2 s expected (the source file may be incomplete)</translation>
    </message>
    <message>
        <source>%1（已保留 %2 个完整片段）</source>
        <translation>%1 (kept %2 whole pieces)</translation>
    </message>
    <message>
        <source>[提示] %1: 无法把上次的“%2”片段移到回收站，已原样保留，本次输出改用名称“%3”</source>
        <translation>[Note] %1: the earlier &quot;%2&quot; pieces cannot be moved to the trash and are kept as they were; this run&apos;s output is named &quot;%3&quot; instead</translation>
    </message>
    <message>
        <source>[提示] %1: 输出文件夹中的“%2”片段来自另一个源文件或来源不明，本文件的输出改用名称“%3”</source>
        <translation>[Note] %1: the &quot;%2&quot; pieces in the output folder come from another source file or from an unknown one; this file&apos;s output is named &quot;%3&quot; instead</translation>
    </message>
    <message>
        <source>输出路径过长：“%1”中的输出文件路径将超过系统的路径长度上限（%2），本文件未处理</source>
        <translation>Output path too long: the paths of the outputs in &quot;%1&quot; would pass the system&apos;s path length limit (%2); this file was not processed</translation>
    </message>
    <message>
        <source>[提示] %1 的名称或章节标题过长，输出文件名已截短以符合系统的文件名长度上限（名称“%2”）</source>
        <translation>[Note] The name or chapter titles of %1 are too long; output file names were shortened to fit the system&apos;s limit on file name length (name &quot;%2&quot;)</translation>
    </message>
    <message>
        <source>每段秒数不能超过 %1 秒（当前为 %2）</source>
        <translation>Seconds per piece cannot be more than %1 seconds (now %2)</translation>
    </message>
    <message>
        <source>随机秒数范围无效（%1-%2），最大秒数不能超过 %3 秒</source>
        <translation>Invalid random range (%1-%2): the maximum cannot be more than %3 seconds</translation>
    </message>
    <message>
        <source>片段只写到 %1 秒，ffmpeg 报告：%2（源文件的内容可能不完整）</source>
        <translation>The pieces reach only %1 s; ffmpeg reports: %2 (the source may be incomplete)</translation>
    </message>
    <message>
        <source>CUE 文件第 %1 行有误：%2</source>
        <translation>Line %1 of the cue sheet is wrong: %2</translation>
    </message>
    <message>
        <source>系统默认编码</source>
        <translation>the system&apos;s encoding</translation>
    </message>
    <message>
        <source>无法识别 CUE 文件的编码（已尝试 UTF-8、GBK/GB18030、Big5、Shift-JIS、Windows-1252 和系统默认编码）</source>
        <translation>The cue sheet&apos;s encoding could not be recognised (tried UTF-8, GBK/GB18030, Big5, Shift-JIS, Windows-1252 and the system&apos;s encoding)</translation>
    </message>
    <message>
        <source>TRACK 出现在任何 FILE 之前</source>
        <translation>TRACK comes before any FILE</translation>
    </message>
    <message>
        <source>音轨号不是整数</source>
        <translation>the track number is not a whole number</translation>
    </message>
    <message>
        <source>INDEX 出现在任何 TRACK 之前</source>
        <translation>INDEX comes before any TRACK</translation>
    </message>
    <message>
        <source>时间“%1”不是 分:秒:帧 的形式</source>
        <translation>the time “%1” is not in the form minutes:seconds:frames</translation>
    </message>
    <message>
        <source>音轨 %1 没有 INDEX 01</source>
        <translation>track %1 has no INDEX 01</translation>
    </message>
    <message>
        <source>音轨 %1 的 INDEX 01（%2）早于音轨 %3 的（%4）</source>
        <translation>the INDEX 01 of track %1 (%2) comes before that of track %3 (%4)</translation>
    </message>
    <message>
        <source>音轨 %1 的 INDEX 01（%2）与音轨 %3 的相同，音轨 %3 的长度为零</source>
        <translation>the INDEX 01 of track %1 (%2) is the same as that of track %3, so track %3 has no length</translation>
    </message>
    <message>
        <source>音轨 %1 的 INDEX 01（%2）紧接音轨 %3 的（%4），音轨 %3 短于 %5 秒</source>
        <translation>the INDEX 01 of track %1 (%2) comes right after that of track %3 (%4), so track %3 is shorter than %5 s</translation>
    </message>
    <message>
        <source>CUE 文件与音频不符：第 %1 行的音轨 %2 从 %3 秒开始，而 %4 只有 %5 秒</source>
        <translation>The cue sheet does not match this audio: track %2 on line %1 starts at %3 s, but %4 is only %5 s long</translation>
    </message>
    <message>
        <source>CUE 文件中没有音轨</source>
        <translation>The cue sheet holds no tracks</translation>
    </message>
    <message>
        <source>无法读取 CUE 文件：%1</source>
        <translation>Cannot read the cue sheet: %1</translation>
    </message>
    <message>
        <source>[提示] CUE 文件中 FILE 指定的“%1”不存在，改用 %2</source>
        <translation>[Note] The cue sheet&apos;s FILE “%1” does not exist; using %2 instead</translation>
    </message>
    <message>
        <source>CUE 文件中 FILE 指定的“%1”不存在，也没有找到同名的音频文件</source>
        <translation>The cue sheet&apos;s FILE “%1” does not exist, and no audio file of the same name was found</translation>
    </message>
    <message>
        <source>CUE 文件 %1 中没有指向本文件的 FILE</source>
        <translation>The cue sheet %1 has no FILE naming this file</translation>
    </message>
    <message>
        <source>没有找到本文件的 CUE 文件（同名的 .cue，或同一文件夹中指向本文件的 .cue）</source>
        <translation>No cue sheet found for this file (a .cue of the same name, or a .cue in the same folder naming it)</translation>
    </message>
    <message>
        <source>[极速] 按CUE分轨，音轨数=%1</source>
        <translation>[Fast] split at the cue sheet, tracks=%1</translation>
    </message>
    <message>
        <source>[CUE] %1：使用 %2（编码 %3），%4 条音轨</source>
        <translation>[CUE] %1: using %2 (encoding %3), %4 tracks</translation>
    </message>
    <message>
        <source>CUE 文件只能按CUE分轨处理</source>
        <translation>A cue sheet can only be split at its tracks</translation>
    </message>
    <message>
        <source>第 %1 个片段写出的是 %2 秒，计划是 %3 秒</source>
        <translation>Piece %1 was written as %2 s; the plan was %3 s</translation>
    </message>
    <message>
        <source>复制视频只能从关键帧开始：片头 %1 秒之前最近的关键帧在 %2 秒，裁剪后仍会保留 %3 秒片头。请改用精确模式，或把片头设为关键帧的位置</source>
        <translation>A copy of video can only begin at a keyframe: the nearest keyframe before the head at %1 s is at %2 s, so %3 s of the head would remain. Use precise mode, or set the head to a keyframe&apos;s time</translation>
    </message>
    <message>
        <source>名称模板让第 %1 个片段得名“%2”，与本次写出的另一片段的名称相同，本文件未完成命名</source>
        <translation>The name pattern gives piece %1 the name &quot;%2&quot;, which another piece written by this job already has; this file&apos;s pieces were not all named</translation>
    </message>
    <message>
        <source>“%1”</source>
        <translation>&quot;%1&quot;</translation>
    </message>
    <message>
        <source>名称模板%1中的花括号不成对（花括号本身请写 {{ 或 }}）</source>
        <translation>The name pattern %1 has a brace without its pair (write {{ or }} for a brace itself)</translation>
    </message>
    <message>
        <source>名称模板%1中的字段%2无法识别（可用 %3）</source>
        <translation>The name pattern %1 has an unknown field %2 (use %3)</translation>
    </message>
    <message>
        <source>名称模板%1会把片段写到输出文件夹之外：不能含有 /、\ 或盘符</source>
        <translation>The name pattern %1 would write pieces outside the output folder: it cannot hold /, \ or a drive</translation>
    </message>
    <message>
        <source>名称模板%1含有系统不允许用在文件名中的字符%2</source>
        <translation>The name pattern %1 holds the character %2, which file names cannot hold</translation>
    </message>
    <message>
        <source>名称模板%1不能以“.”开头（这样的片段是隐藏文件）</source>
        <translation>The name pattern %1 cannot start with &quot;.&quot; (such pieces would be hidden files)</translation>
    </message>
    <message>
        <source>名称模板%1可能让两个片段得到同一个文件名：请加入 {n}、{start} 或 {end}</source>
        <translation>The name pattern %1 could give two pieces one file name: add {n}, {start} or {end}</translation>
    </message>
    <message>
        <source>名称模板给出的第 %1 个片段的文件名超过系统的文件名长度上限，本文件未处理</source>
        <translation>The name the pattern gives piece %1 is longer than the system allows; this file was not processed</translation>
    </message>
    <message>
        <source>名称模板让第 %1 个和第 %2 个片段都得名“%3”，本文件未处理</source>
        <translation>The name pattern gives pieces %1 and %2 the same name &quot;%3&quot;; this file was not processed</translation>
    </message>
    <message>
        <source>[提示] %1 与前面的文件输出到同一文件夹，名称模板又不含 {stem}，其片段名称末尾加上“%2”</source>
        <translation>[Note] %1 goes to the same folder as an earlier file and the name pattern has no {stem}, so its pieces&apos; names end in &quot;%2&quot;</translation>
    </message>
    <message>
        <source>[按大小] %1：上限 %2，第 %3 轮切成 %4 份</source>
        <translation>[By size] %1: limit %2, cut number %3 into %4 parts</translation>
    </message>
    <message>
        <source>（按码率估算；试运行不写出文件，无法检查片段大小）</source>
        <translation> (estimated from the bit rate; a dry run writes no files, so the pieces&apos; sizes cannot be checked)</translation>
    </message>
    <message>
        <source>片段“%1”有 %2，超过大小上限 %3，且无法再切小：一段不可分开的帧（复制时为一个关键帧间隔）就超过了上限。请调大上限，或改用精确模式</source>
        <translation>Piece &quot;%1&quot; is %2, over the size limit %3, and cannot be cut smaller: a run of frames that cannot be divided (a keyframe interval, when copying) is already over the limit. Raise the limit, or use precise mode</translation>
    </message>
    <message>
        <source>切分 %1 轮后片段“%2”仍有 %3，超过大小上限 %4</source>
        <translation>After %1 cuts piece &quot;%2&quot; is still %3, over the size limit %4</translation>
    </message>
    <message>
        <source>[按大小] %1：片段“%2”有 %3，超过上限，重新切分</source>
        <translation>[By size] %1: piece &quot;%2&quot; is %3, over the limit; cutting again</translation>
    </message>
    <message>
        <source>大小（字节）</source>
        <translation>Size (bytes)</translation>
    </message>
</context>
<context>
    <name>Tools</name>
    <message>
        <source>[分批执行] 批次 %1/%2，区间=%3–%4，边界数=%5，start_number=%6</source>
        <translation>[Batched] Batch %1/%2, span=%3–%4, cut points=%5, start_number=%6</translation>
    </message>
    <message>
        <source>片段“%1”没有写入任何音频或视频内容</source>
        <translation>piece &quot;%1&quot; holds no audio or video</translation>
    </message>
    <message>
        <source>片段“%1”只写入 %2 秒，应有约 %3 秒（源文件的内容可能不完整）</source>
        <translation>piece &quot;%1&quot; holds only %2 seconds instead of about %3 (the source file may be incomplete)</translation>
    </message>
    <message>
        <source>分段切割没有写出任何片段</source>
        <translation>the segment cut wrote no pieces</translation>
    </message>
    <message>
        <source>片段“%1”的标签副本没有写入任何内容</source>
        <translation>The tagged copy of piece “%1” holds nothing</translation>
    </message>
    <message>
        <source>segment_times 为空</source>
        <translation>segment_times is empty</translation>
    </message>
    <message>
        <source>ffprobe 输出不是 JSON 对象</source>
        <translation>the ffprobe output is not a JSON object</translation>
    </message>
    <message>
        <source>ffprobe 输出的 %1 不是对象</source>
        <translation>%1 in the ffprobe output is not an object</translation>
    </message>
    <message>
        <source>ffprobe 时长不是数字：%1</source>
        <translation>the ffprobe duration is not a number: %1</translation>
    </message>
    <message>
        <source>无法解析有效时长</source>
        <translation>cannot read a valid duration</translation>
    </message>
    <message>
        <source>ffprobe 输出的 streams 不是数组</source>
        <translation>streams in the ffprobe output is not an array</translation>
    </message>
    <message>
        <source>ffprobe 输出的流不是对象</source>
        <translation>a stream in the ffprobe output is not an object</translation>
    </message>
    <message>
        <source>内部错误：命令中没有输出路径</source>
        <translation>internal error: the command has no output path</translation>
    </message>
    <message>
        <source>%1 已被结束，未完成的输出已删除</source>
        <translation>%1 was ended; its unfinished output was removed</translation>
    </message>
    <message>
        <source>无法在“%1”中建立锁文件，本文件未处理</source>
        <translation>cannot create a lock file in &quot;%1&quot;; this file was not processed</translation>
    </message>
    <message>
        <source>另一个任务正在写入“%1”的片段（%2），本文件未处理</source>
        <translation>another job is writing the pieces of &quot;%1&quot; (%2); this file was not processed</translation>
    </message>
    <message>
        <source>静音检测被中止</source>
        <translation>The silence scan was ended</translation>
    </message>
    <message>
        <source>ffprobe 输出的 chapters 不是数组</source>
        <translation>the chapters of ffprobe&apos;s output are no array</translation>
    </message>
    <message>
        <source>无法写入“%1”：%2</source>
        <translation>Cannot write &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>无法将“%1”移到回收站，未替换</source>
        <translation>Could not move &quot;%1&quot; to the trash; it was not replaced</translation>
    </message>
    <message>
        <source>[提示] %1；这次运行共用的 %2 个输出将逐个重新切割</source>
        <translation>[Hint] %1; the %2 outputs that shared this run are cut again one at a time</translation>
    </message>
    <message>
        <source>%1 已有 %2 秒没有任何输出，已被结束，未完成的输出已删除</source>
        <translation>%1 gave no output for %2 s and was ended; its unfinished output was removed</translation>
    </message>
    <message>
        <source>正在结束所有工具，本文件未处理</source>
        <translation>All tools are being ended; this file was not processed</translation>
    </message>
    <message>
        <source>静音检测的输出过长，无法完整读取</source>
        <translation>The silence detection&apos;s output is too long to read whole</translation>
    </message>
    <message>
        <source>起点之后没有任何内容</source>
        <translation>Nothing follows the start position</translation>
    </message>
    <message>
        <source>文件中没有音频流</source>
        <translation>The file has no audio stream</translation>
    </message>
    <message>
        <source>无法读取这个文件：它不是媒体文件，或已损坏</source>
        <translation>Cannot read this file: it is not a media file, or it is damaged</translation>
    </message>
    <message>
        <source>没有可解码的声音</source>
        <translation>No sound that can be decoded</translation>
    </message>
</context>
<context>
    <name>Window</name>
    <message>
        <source>拖拽可用（%1）</source>
        <translation>Drag and drop available (%1)</translation>
    </message>
    <message>
        <source>拖拽不可用</source>
        <translation>Drag and drop unavailable</translation>
    </message>
    <message>
        <source>：未安装 %1</source>
        <translation>: %1 is not installed</translation>
    </message>
    <message>
        <source>开始处理（按当前参数分割）</source>
        <translation>Start (split with the current settings)</translation>
    </message>
    <message>
        <source>停止处理</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>处理日志</source>
        <translation>Log</translation>
    </message>
    <message>
        <source>正在准备 %1 个文件</source>
        <translation>Preparing files: %1</translation>
    </message>
    <message>
        <source>正在读取时长 %1/%2</source>
        <translation>Reading lengths %1/%2</translation>
    </message>
    <message>
        <source>读取时长</source>
        <translation>Reading length</translation>
    </message>
    <message>
        <source>%1%  %2/%3 个文件</source>
        <translation>%1%  %2/%3 files</translation>
    </message>
    <message>
        <source>预计剩余 %1</source>
        <translation>About %1 left</translation>
    </message>
    <message>
        <source>媒体分割工具 - </source>
        <translation>Media Splitter - </translation>
    </message>
    <message>
        <source>极速模式会使用 ffmpeg 的 segment 方式快速切段。
对视频来说通常会按关键帧切分，因此切点可能与设定秒数存在偏差。

若你遇到：切点不准 / 片段开头花屏 / 个别片段打不开：
1) 关闭极速模式，改用普通模式；或
2) 启用‘精确模式（重编码）’获得更准确切点（速度更慢，输出为 mp4/m4a）。</source>
        <translation>Fast mode cuts quickly with ffmpeg&apos;s segment muxer.
Video is usually cut at keyframes, so the cut points may differ from the seconds set.

If you see inexact cut points, garbled picture at the start of a piece, or pieces that will not open:
1) turn off fast mode and use normal mode; or
2) turn on &apos;Precise mode (re-encode)&apos; for exact cut points (slower; the output is mp4/m4a).</translation>
    </message>
    <message>
        <source>当前已开启极速模式。
对视频来说，极速模式通常按关键帧切分，切点可能与设定秒数存在偏差。

若遇到切点不准/片段异常，请关闭极速模式改用普通模式，或启用‘精确模式（重编码）’。</source>
        <translation>Fast mode is on.
For video, fast mode usually cuts at keyframes, so the cut points may differ from the seconds set.

If the cut points are off or pieces look wrong, turn off fast mode and use normal mode, or turn on &apos;Precise mode (re-encode)&apos;.</translation>
    </message>
    <message>
        <source>极速模式提示</source>
        <translation>About fast mode</translation>
    </message>
    <message>
        <source>继续启用</source>
        <translation>Turn on anyway</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>继续开始</source>
        <translation>Start anyway</translation>
    </message>
    <message>
        <source>不再提示</source>
        <translation>Do not show again</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>分割参数</source>
        <translation>Split settings</translation>
    </message>
    <message>
        <source>按均等份数</source>
        <translation>Equal parts</translation>
    </message>
    <message>
        <source>按固定秒数</source>
        <translation>Fixed time</translation>
    </message>
    <message>
        <source>随机秒数</source>
        <translation>Random time</translation>
    </message>
    <message>
        <source>份数:</source>
        <translation>Parts:</translation>
    </message>
    <message>
        <source>每段秒数:</source>
        <translation>Seconds:</translation>
    </message>
    <message>
        <source> 秒</source>
        <translation> s</translation>
    </message>
    <message>
        <source>随机范围:</source>
        <translation>Range:</translation>
    </message>
    <message>
        <source>保留最后不足时长的片段</source>
        <translation>Keep a short last piece</translation>
    </message>
    <message>
        <source>片头/片尾裁剪（可与分割叠加，或单独批处理）</source>
        <translation>Head/tail trimming (with splitting, or as a batch of its own)</translation>
    </message>
    <message>
        <source>仅裁剪头尾(不分割)</source>
        <translation>Trim head and tail only (no split)</translation>
    </message>
    <message>
        <source>去片头(秒):</source>
        <translation>Trim head (s):</translation>
    </message>
    <message>
        <source>去片尾(秒):</source>
        <translation>Trim tail (s):</translation>
    </message>
    <message>
        <source>线程与行为</source>
        <translation>Threads and behaviour</translation>
    </message>
    <message>
        <source>(CPU核心: %1)</source>
        <translation>(CPU cores: %1)</translation>
    </message>
    <message>
        <source>线程数:</source>
        <translation>Threads:</translation>
    </message>
    <message>
        <source>完成后自动打开输出文件夹</source>
        <translation>Open the output folder when done</translation>
    </message>
    <message>
        <source>精确模式（重编码，切点更准确但更慢）</source>
        <translation>Precise mode (re-encodes: exact cuts, slower)</translation>
    </message>
    <message>
        <source>说明：精确模式将重编码输出为 mp4（视频）/m4a（音频），可提升切点准确性；开启后会自动关闭并禁用极速模式。</source>
        <translation>Precise mode re-encodes the output to mp4 (video) or m4a (audio) for exact cut points; turning it on turns off and disables fast mode.</translation>
    </message>
    <message>
        <source>编码预设:</source>
        <translation>Encoder preset:</translation>
    </message>
    <message>
        <source>音频码率:</source>
        <translation>Audio bitrate:</translation>
    </message>
    <message>
        <source>极速模式（单进程切段，速度更快）</source>
        <translation>Fast mode (one ffmpeg run per file)</translation>
    </message>
    <message>
        <source>说明：固定秒数 + 极速模式 可跳过预估扫描直接切；均等份/随机在极速模式下仍会做一次时长探测。</source>
        <translation>Fixed seconds with fast mode cut straight away, without the estimate scan; equal parts and random lengths still probe each duration once in fast mode.</translation>
    </message>
    <message>
        <source>提示：极速模式对视频通常按关键帧切分，切点可能不精确；若遇到切点偏差，请关闭极速模式改用普通模式，或启用精确模式（重编码）。</source>
        <translation>Note: fast mode usually cuts video at keyframes, so cut points may be inexact; if they are off, turn off fast mode and use normal mode, or turn on precise mode (re-encode).</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>处理中</source>
        <translation>Working</translation>
    </message>
    <message>
        <source>完成</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>跳过</source>
        <translation>Skipped</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>选择音视频文件</source>
        <translation>Choose audio and video files</translation>
    </message>
    <message>
        <source>媒体文件 (*.*)</source>
        <translation>Media files (*.*)</translation>
    </message>
    <message>
        <source>输出目录</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>浏览…</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>源媒体文件</source>
        <translation>Source media files</translation>
    </message>
    <message>
        <source>添加文件…</source>
        <translation>Add files…</translation>
    </message>
    <message>
        <source>添加文件夹…</source>
        <translation>Add folder…</translation>
    </message>
    <message>
        <source>清空</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>包含子文件夹</source>
        <translation>Include sub-folders</translation>
    </message>
    <message>
        <source>已选择 0 个文件</source>
        <translation>No files selected</translation>
    </message>
    <message>
        <source>提示：可将文件或文件夹直接拖到下方列表中（拖入将覆盖当前列表）</source>
        <translation>Tip: drag files or folders onto the list below (a drop replaces the current list)</translation>
    </message>
    <message>
        <source>选中文件后按 Delete 键可将其移出列表</source>
        <translation>Select files and press Delete to take them off the list</translation>
    </message>
    <message>
        <source>选择文件夹</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>选择输出目录</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>已选择 %1 个文件</source>
        <translation>Files selected: %1</translation>
    </message>
    <message>
        <source>切点对齐静音</source>
        <translation>Cut at silences</translation>
    </message>
    <message>
        <source>搜索半径(秒):</source>
        <translation>Radius (s):</translation>
    </message>
    <message>
        <source>阈值(dB):</source>
        <translation>Threshold (dB):</translation>
    </message>
    <message>
        <source>最短静音(秒):</source>
        <translation>Shortest silence (s):</translation>
    </message>
    <message>
        <source>按章节</source>
        <translation>Chapters</translation>
    </message>
    <message>
        <source>生成片段清单</source>
        <translation>Write a list of the pieces</translation>
    </message>
    <message>
        <source>在每个片段中写入音轨号 n/N 和标题（章节或音轨的标题，否则为片段名）；按CUE分轨时还写入专辑、艺术家、年份和流派。源文件的其他标签照旧保留。</source>
        <translation>Writes the track number n/N and a title into each piece (the chapter's or the track's title, else the piece's name); from a cue sheet also the album, artist, year and genre. The source's other tags are kept.</translation>
    </message>
    <message>
        <source>为片段写入标签</source>
        <translation>Write tags to pieces</translation>
    </message>
    <message>
        <source>[提示] 运行中更改的参数未生效，其余文件仍按之前的参数处理：%1</source>
        <translation>[Note] The change made during the job was not taken; the remaining files keep the settings they had: %1</translation>
    </message>
    <message>
        <source>每个计划切点在其前后这么多秒内寻找静音，移到最近一段静音的中点；范围内没有静音的切点不动。须大于 0，默认 %1 秒。</source>
        <translation>Each planned cut looks for silence this many seconds before and after it, and moves to the middle of the nearest silence; a cut with no silence in reach stays where it is. Must be above 0; default %1 s.</translation>
    </message>
    <message>
        <source>音量低于这个值（dB，0 为满刻度）才算静音；数值越低，要求越安静。不能高于 0，默认 %1 dB。</source>
        <translation>Sound below this level (dB, 0 is full scale) counts as silence; the lower the value, the quieter it must be. Cannot be above 0; default %1 dB.</translation>
    </message>
    <message>
        <source>安静至少持续这么多秒才算一段静音，对齐后的片段也不会短于它。范围 0.0001 到 86400 秒，默认 %1 秒。</source>
        <translation>Quiet must last at least this many seconds to count as a silence, and no snapped piece is shorter than this. Range 0.0001 to 86400 s; default %1 s.</translation>
    </message>
    <message>
        <source>同时处理的线程数：每个线程一次处理一个文件；普通和精确模式下，没有新文件可做的线程会帮着切其他文件的片段。范围 1 到 CPU 核心数，默认 %1（核心更少时取核心数）。</source>
        <translation>How many threads work at once: each thread takes one file at a time; in normal and precise mode, a thread with no new file to start helps cut the pieces of other files. Range 1 to the number of CPU cores; default %1 (or the number of cores, when there are fewer).</translation>
    </message>
    <message>
        <source>精确模式下 H.264（x264）编码的速度预设：越靠前编码越快、文件越大，越靠后越慢、同样画质下文件越小。从 ultrafast 到 veryslow，默认 %1。</source>
        <translation>The H.264 (x264) speed preset in precise mode: earlier presets encode faster into larger files, later ones slower into smaller files of the same quality. From ultrafast to veryslow; default %1.</translation>
    </message>
    <message>
        <source>精确模式下视频的画质（CRF）：数值越小画质越好、文件越大，0 为无损。范围 0 到 51，小数只取整数部分，默认 %1。</source>
        <translation>The video quality (CRF) in precise mode: the lower the value, the better the picture and the larger the file; 0 is lossless. Range 0 to 51, fractions cut to whole numbers; default %1.</translation>
    </message>
    <message>
        <source>精确模式下 AAC 音频的码率，按 ffmpeg 的写法填写，如 128k、192k、1.5M 或 128000（每秒比特数）。默认 %1。</source>
        <translation>The AAC audio bit rate in precise mode, written as ffmpeg takes it, such as 128k, 192k, 1.5M or 128000 (bits per second). Default %1.</translation>
    </message>
    <message>
        <source>[提示] 拖入的内容中没有可添加的媒体文件，源文件列表已清空</source>
        <translation>[Note] The drop held no media file that could be added; the source list is now empty</translation>
    </message>
    <message>
        <source>[提示] 输出目录已由“%1”改为拖入的第一个文件所在的文件夹“%2”</source>
        <translation>[Note] The output folder changed from &quot;%1&quot; to the folder of the first dropped file, &quot;%2&quot;</translation>
    </message>
    <message>
        <source>移出列表</source>
        <translation>Remove from list</translation>
    </message>
    <message>
        <source>打开所在文件夹</source>
        <translation>Open containing folder</translation>
    </message>
    <message>
        <source>打开输出文件夹</source>
        <translation>Open output folder</translation>
    </message>
    <message>
        <source>文件名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>时长</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>片段</source>
        <translation>Pieces</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>按CUE分轨</source>
        <translation>Cue tracks</translation>
    </message>
    <message>
        <source>按与源文件同名的 .cue 文件（或直接添加的 .cue 文件）中的音轨切割，片段以音轨号和标题命名</source>
        <translation>Cuts at the tracks of the .cue file of the same name as the source (or of a .cue file added itself); pieces are named by track number and title</translation>
    </message>
    <message>
        <source>留空为默认名称，如 {stem} - {n:02}</source>
        <translation>Empty for the default names; for example {stem} - {n:02}</translation>
    </message>
    <message>
        <source>片段的文件名，扩展名自动加在后面。可用字段：{stem} 源文件名；{n} 序号，{n:02} 补零到两位；{count} 片段数；{title} 章节标题（没有时连同前面的空格、横线一起省去）；{start}、{end} 起止时间，如 01m30s；{start_s}、{end_s} 起止秒数；{ext} 扩展名。须含 {n}、{start} 或 {end} 之一。留空为默认名称%1。</source>
        <translation>The pieces&apos; file name; the extension is added after it. Fields: {stem} the source&apos;s name; {n} the number, {n:02} padded with zeros to two digits; {count} the number of pieces; {title} the chapter&apos;s title (left out with the spaces and dashes before it when there is none); {start}, {end} the start and end, such as 01m30s; {start_s}, {end_s} the same in seconds; {ext} the extension. Must hold {n}, {start} or {end}. Empty for the default names%1.</translation>
    </message>
    <message>
        <source>片段命名:</source>
        <translation>Names:</translation>
    </message>
    <message>
        <source>按文件大小</source>
        <translation>By size</translation>
    </message>
    <message>
        <source>切成长度尽量相等、每个都不超过大小上限的片段；写出后逐个检查大小，超出的重新切分</source>
        <translation>Cuts pieces as equal in length as possible, each no larger than the size limit; each piece is weighed once written, and the file is cut again while one is over</translation>
    </message>
    <message>
        <source>每个片段的大小上限：数字加单位 K、M、G（按 1024 进位），如 25M、700K、1.5G；不带单位为字节</source>
        <translation>The largest size of a piece: a number and a unit K, M or G (powers of 1024), such as 25M, 700K or 1.5G; without a unit, bytes</translation>
    </message>
    <message>
        <source>切点预览</source>
        <translation>Preview cuts</translation>
    </message>
    <message>
        <source>在窗口中查看所选文件的波形和按当前参数规划的切点</source>
        <translation>Show the chosen file&apos;s waveform and the cuts the current settings plan for it</translation>
    </message>
    <message>
        <source>在上方列表中选中一个文件，即可在此看到它的切点</source>
        <translation>Choose a file in the list above to see its cuts here</translation>
    </message>
    <message>
        <source>无法规划：%1</source>
        <translation>Cannot plan: %1</translation>
    </message>
    <message>
        <source>无法读取波形：%1</source>
        <translation>Cannot read the waveform: %1</translation>
    </message>
    <message>
        <source>正在规划：%1</source>
        <translation>Planning: %1</translation>
    </message>
    <message>
        <source>正在读取波形：%1</source>
        <translation>Reading the waveform: %1</translation>
    </message>
    <message>
        <source>%1：%2 段（指向切点看时间，点击试听）</source>
        <translation>%1: %2 pieces (point at a cut for its time, click to listen)</translation>
    </message>
    <message>
        <source>切点 %1</source>
        <translation>Cut at %1</translation>
    </message>
    <message>
        <source>片段 %1 – %2，时长 %3</source>
        <translation>Piece %1 – %2, length %3</translation>
    </message>
    <message>
        <source>找不到 ffplay，无法试听；请把它放在 ffmpeg 旁边或加入 PATH</source>
        <translation>ffplay was not found, so nothing can be played; put it beside ffmpeg or on the PATH</translation>
    </message>
    <message>
        <source>无法试听：%1</source>
        <translation>Cannot play: %1</translation>
    </message>
    <message>
        <source>极速模式</source>
        <translation>Fast mode</translation>
    </message>
    <message>
        <source>普通模式</source>
        <translation>Normal mode</translation>
    </message>
    <message>
        <source>精确模式（重编码）</source>
        <translation>Precise mode (re-encode)</translation>
    </message>
    <message>
        <source>按均等份数 %1 份</source>
        <translation>Equal parts: %1</translation>
    </message>
    <message>
        <source>按固定秒数 每段 %1 秒</source>
        <translation>Fixed seconds: %1 s each</translation>
    </message>
    <message>
        <source>随机秒数 %1–%2 秒</source>
        <translation>Random seconds: %1–%2 s</translation>
    </message>
    <message>
        <source>按文件大小 每段不超过 %1</source>
        <translation>By file size: at most %1 each</translation>
    </message>
    <message>
        <source>输出到 %1</source>
        <translation>Output to %1</translation>
    </message>
    <message>
        <source>输出到各源文件旁的 split_output</source>
        <translation>Output to split_output beside each source</translation>
    </message>
    <message>
        <source>注意：列表中 %1 个无损或有声书文件（如 %2）将重编码为有损的 AAC（.m4a）</source>
        <translation>Note: %1 lossless or audio book files in the list (such as %2) will be re-encoded to lossy AAC (.m4a)</translation>
    </message>
    <message>
        <source>[提示] 精确模式会把 %1 个无损或有声书文件（如 %2）重编码为有损的 AAC（.m4a）；要保留原有音质，请改用普通模式或极速模式</source>
        <translation>[Note] Precise mode re-encodes %1 lossless or audio book files (such as %2) to lossy AAC (.m4a); to keep their quality, use normal or fast mode</translation>
    </message>
    <message>
        <source>快捷键：%1</source>
        <translation>Shortcut: %1</translation>
    </message>
    <message>
        <source>快捷键：%1 或 %2</source>
        <translation>Shortcut: %1 or %2</translation>
    </message>
    <message>
        <source>快捷键：%1 或 %2（再按一次则立即结束）</source>
        <translation>Shortcut: %1 or %2 (press again to end at once)</translation>
    </message>
</context>
</TS>
