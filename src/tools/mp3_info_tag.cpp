#include "tools/mp3_info_tag.h"

#include "common/error.h"

#include <QCoreApplication>
#include <QFile>

namespace mirdavel::tools {

namespace {

constexpr qsizetype HEAD_BYTES = 64 * 1024;
constexpr qsizetype LAME_TAG_BYTES = 36;

quint8 byte_at(const QByteArray &bytes, qsizetype at)
{
    return static_cast<quint8>(bytes[at]);
}

// The first MPEG audio frame after an ID3v2 tag, and the length of its
// side information (where the Info frame's tag begins after it).
qsizetype first_frame(const QByteArray &head, qsizetype &side_info)
{
    qsizetype at = 0;
    if (head.startsWith("ID3") && head.size() >= 10) {
        at = 10 + ((byte_at(head, 6) & 0x7f) << 21 | (byte_at(head, 7) & 0x7f) << 14 | (byte_at(head, 8) & 0x7f) << 7
                   | (byte_at(head, 9) & 0x7f));
        if (byte_at(head, 5) & 0x10)
            at += 10; // a footer
    }
    for (; at + 4 <= head.size(); ++at) {
        if (byte_at(head, at) != 0xff || (byte_at(head, at + 1) & 0xe0) != 0xe0)
            continue;
        const int version = (byte_at(head, at + 1) >> 3) & 3; // 3: MPEG-1
        const int layer = (byte_at(head, at + 1) >> 1) & 3;   // 1: Layer III
        const bool mono = ((byte_at(head, at + 3) >> 6) & 3) == 3;
        if (version == 1 || layer != 1)
            continue;
        side_info = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        return at;
    }
    return -1;
}

} // namespace

qsizetype mp3_lame_tag_offset(const QByteArray &head)
{
    qsizetype side_info = 0;
    const qsizetype frame = first_frame(head, side_info);
    if (frame < 0)
        return -1;
    qsizetype at = frame + 4 + side_info;
    if (at + 8 > head.size())
        return -1;
    const QByteArray magic = head.mid(at, 4);
    if (magic != "Info" && magic != "Xing")
        return -1;
    const quint8 flags = byte_at(head, at + 7);
    at += 8;
    if (flags & 1)
        at += 4; // frames
    if (flags & 2)
        at += 4; // bytes
    if (flags & 4)
        at += 100; // seek table
    if (flags & 8)
        at += 4; // quality
    // The LAME tag: an encoder's name of 9 bytes, then its fields, 36 bytes
    // in all; players read it by the name's first four.
    if (at + LAME_TAG_BYTES > head.size())
        return -1;
    const QByteArray encoder = head.mid(at, 4);
    if (encoder != "LAME" && encoder != "Lavf" && encoder != "Lavc" && encoder != "L3.9")
        return -1;
    return at;
}

bool has_mp3_lame_tag(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && mp3_lame_tag_offset(file.read(HEAD_BYTES)) >= 0;
}

bool drop_mp3_lame_tag(const QString &path)
{
    QFile file(path);
    // ReadWrite alone would make a file that is not there.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw FileSystemError(QCoreApplication::translate("Tools", "无法写入“%1”：%2").arg(path, file.errorString()));
    const qsizetype at = mp3_lame_tag_offset(file.read(HEAD_BYTES));
    if (at < 0)
        return false;
    const QByteArray blank(LAME_TAG_BYTES, '\0');
    if (!file.seek(at) || file.write(blank) != blank.size() || !file.flush())
        throw FileSystemError(QCoreApplication::translate("Tools", "无法写入“%1”：%2").arg(path, file.errorString()));
    return true;
}

} // namespace mirdavel::tools
