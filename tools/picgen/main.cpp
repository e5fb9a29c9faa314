// picgen OUTDIR: writes every registered picture to OUTDIR/<kind>/<id>.png and the resource list
// OUTDIR/pictures.qrc.
// picgen --face FILE: writes a face portrait to FILE (.jpg, .png or .bmp), a photo to register a person
// with when trying the platform.
// picgen --photo FILE WIDTH HEIGHT [progressive] [444] [quality=Q] [grain=G]: writes a photo-like JPEG
// (libjpeg, as a camera or a photo program writes one), for the memory probes of bench/probes.
// picgen --help: the usage. Anything else is refused with the usage before anything is written.
// What a run wrote, and where, is said in one line on stdout; a file it could not write, on stderr.
// Each file is written whole or not at all: one it could not write leaves the file it would have
// replaced as it was (plat::WriteWholeFile), and something else than a file there (a FIFO, a folder) is
// refused and stays. A set OUTDIR could not finish says how many of its pictures it wrote.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "platform/win/ProgramOutput.h"
#include "platform/win/WholeFile.h"
#include "tests/common/CraftedPictures.h"
#include "tools/picgen/Portrait.h"
#include "tools/picgen/Registry.h"
#include "tools/ToolUsage.h"

namespace picgen {
std::vector<Picture>& All()
{
    static std::vector<Picture> pictures;
    return pictures;
}
int Register(const Picture& picture)
{
    All().push_back(picture);
    return static_cast<int>(All().size());
}
}  // namespace picgen

namespace {

const char kUsage[] =
    "usage: picgen OUTDIR\n"
    "       picgen --face FILE\n"
    "       picgen --photo FILE WIDTH HEIGHT [progressive] [444] [quality=Q] [grain=G]\n"
    "  OUTDIR       draws every picture of the program into OUTDIR/<kind>/<id>.png and the resource\n"
    "               list OUTDIR/pictures.qrc (the build runs it)\n"
    "  --face FILE  draws a face portrait into FILE (.jpg, .png or .bmp), a photo to register a person with\n"
    "  --photo FILE WIDTH HEIGHT\n"
    "               writes a photo-like JPEG of WIDTH x HEIGHT pixels (1 to 65500) into FILE: shades and a\n"
    "               round face; progressive: in progressive scans; 444: colour at every pixel (else halved\n"
    "               both ways, 4:2:0); quality=Q: libjpeg's quality 1-100 (75); grain=G: a camera's grain of\n"
    "               G levels, 0-255 (0), which makes the file larger\n";

int Usage(const char* why) { return ToolUsage("picgen", kUsage, why); }

// `bytes` as the file `path`, whole, or the file there left as it was: 0, or 1 after naming it with the
// system's reason.
int WriteOut(const std::string& path, std::string_view bytes)
{
    if (plat::WriteWholeFile(path, bytes, 0666)) return 0;
    const int error = errno;
    std::fprintf(stderr, "picgen: cannot write %s: %s\n", path.c_str(), plat::WriteFailureText(path, error).c_str());
    return 1;
}

// A picture in `format` (PNG, JPG, BMP), whole as WriteOut writes it.
int WritePicture(const QImage& image, const char* format, const std::string& path)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format)) {
        std::fprintf(stderr, "picgen: cannot write %s: the picture could not be encoded\n", path.c_str());
        return 1;
    }
    return WriteOut(path, std::string_view(bytes.constData(), size_t(bytes.size())));
}

// A whole decimal number from low to high, or -1.
long Number(const std::string& text, long low, long high)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
    const long n = std::strtol(text.c_str(), nullptr, 10);
    return n < low || n > high ? -1 : n;
}

int Photo(int argc, char** argv)
{
    if (argc < 5) return Usage("--photo needs FILE WIDTH HEIGHT");
    const long width = Number(argv[3], 1, 65500), height = Number(argv[4], 1, 65500);
    if (width < 0 || height < 0) return Usage("WIDTH and HEIGHT are numbers from 1 to 65500");
    crafted::JpegKind kind;
    long grain = 0;
    for (int i = 5; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "progressive") {
            kind.progressive = true;
        } else if (a == "444") {
            kind.fullColour = true;
        } else if (a.starts_with("quality=") && Number(a.substr(8), 1, 100) > 0) {
            kind.quality = int(Number(a.substr(8), 1, 100));
        } else if (a.starts_with("grain=") && Number(a.substr(6), 0, 255) >= 0) {
            grain = Number(a.substr(6), 0, 255);
        } else {
            return Usage(("unknown photo option " + a).c_str());
        }
    }
    const std::string jpeg = crafted::WrittenPhoto(int(width), int(height), kind, int(grain));
    if (WriteOut(argv[2], jpeg) != 0) return 1;
    std::printf("picgen: a photo (%ld x %ld, %s%s, %zu bytes) written to %s\n", width, height,
                kind.progressive ? "progressive " : "", kind.fullColour ? "4:4:4" : "4:2:0", jpeg.size(), argv[2]);
    return 0;
}

// A face portrait written to file, whose name says its format.
int Face(const char* file)
{
    const std::string name = file;
    std::string suffix = name.find_last_of('.') == std::string::npos ? "" : name.substr(name.find_last_of('.') + 1);
    for (char& c : suffix) c = char(std::tolower(static_cast<unsigned char>(c)));
    const std::string format = suffix == "jpg" || suffix == "jpeg" ? "JPG" : suffix == "png" ? "PNG" : suffix == "bmp" ? "BMP" : "";
    if (format.empty()) return Usage(("--face " + name + ": the file's name must end in .jpg, .png or .bmp").c_str());
    // Shapes only, drawn without a display connection: a plain application loads the image writers.
    int argc = 1;
    char program[] = "picgen";
    char* argv[] = {program, nullptr};
    QCoreApplication app(argc, argv);
    const QImage portrait = picgen::Portrait();
    if (WritePicture(portrait, format.c_str(), name) != 0) return 1;
    std::printf("picgen: a face portrait (%d x %d) written to %s\n", portrait.width(), portrait.height(), file);
    return 0;
}

// Every registered picture and their list into outdir. One that cannot be written ends the run; what it
// wrote before is said, so that the folder is known to hold part of the set (each file whole).
int WriteSet(const char* outdir)
{
    QDir out(QString::fromLocal8Bit(outdir));
    auto pictures = picgen::All();
    std::sort(pictures.begin(), pictures.end(), [](const auto& a, const auto& b) {
        return std::string(a.kind) != b.kind ? std::string(a.kind) < b.kind : a.id < b.id;
    });
    std::set<std::pair<std::string, int>> seen;
    for (const auto& pic : pictures)
        if (!seen.insert({pic.kind, pic.id}).second) {
            std::fprintf(stderr, "picgen: picture %s %d declared twice\n", pic.kind, pic.id);
            return 1;
        }
    auto stopped = [&](size_t written) {
        std::fprintf(stderr, "picgen: %zu of the %zu pictures were written to %s, and not their list pictures.qrc\n",
                     written, pictures.size(), outdir);
        return 1;
    };
    QString qrc = "<RCC>\n<qresource prefix=\"/\">\n";
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto& pic = pictures[i];
        QImage img(pic.width, pic.height, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        pic.draw(img);
        QString rel = QString("%1/%2.png").arg(pic.kind).arg(pic.id);
        if (WritePicture(img, "PNG", QFile::encodeName(out.filePath(rel)).toStdString()) != 0) return stopped(i);
        qrc += "  <file>" + rel + "</file>\n";
    }
    qrc += "</qresource>\n</RCC>\n";
    const QByteArray list = qrc.toUtf8();
    if (WriteOut(QFile::encodeName(out.filePath("pictures.qrc")).toStdString(), std::string_view(list.constData(), size_t(list.size()))) != 0)
        return stopped(pictures.size());
    std::printf("picgen: %zu pictures and their list pictures.qrc written to %s\n", pictures.size(), outdir);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    plat::BeginProgram("picgen");
    const std::string first = argc > 1 ? argv[1] : "";
    if (argc == 2 && AsksForHelp(argv[1])) return Usage(nullptr);
    if (first == "--photo") return Photo(argc, argv);
    if (first == "--face") {
        if (argc < 3) return Usage("--face needs a FILE");
        if (argc > 3) return Usage(("--face takes one FILE; " + std::string(argv[3]) + " is one too many").c_str());
        return Face(argv[2]);
    }
    // Nothing is written for arguments it cannot read: an option is never taken for a folder.
    if (first.empty()) return Usage("no output folder given");
    if (first[0] == '-') return Usage(("unknown option " + first).c_str());
    if (argc > 2) return Usage(("OUTDIR is one folder; " + std::string(argv[2]) + " is one too many").c_str());
    std::error_code made;
    for (const char* kind : {"png", "bmp"})
        if (std::filesystem::create_directories(std::filesystem::path(argv[1]) / kind, made); made) {
            std::fprintf(stderr, "picgen: cannot make %s/%s: %s\n", argv[1], kind, made.message().c_str());
            return 1;
        }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return WriteSet(argv[1]);
}
