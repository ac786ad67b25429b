// Fuzzes the FTP server's text rules with arbitrary bytes: command lines assembled with the
// length cap, split, folded as client paths and read as PORT parameters. Properties: no line
// over the cap comes out, every path stays at or below the root, and PORT is accepted only
// with six decimal fields of 0..255 and a port of at least 1.
#include "tools/ftp/FtpProtocol.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkPath(const QString &workingDirectory, const QString &clientPath)
{
    const QString folded = ftp::foldClientPath(workingDirectory, clientPath);
    require(folded.startsWith(QLatin1Char('/')));
    require(!folded.contains(QLatin1Char('\\')));
    const QStringList parts = folded.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts)
        require(part != QLatin1String("..") && part != QLatin1String("."));
    const QString root = QStringLiteral("/srv/ftp root");
    const QString local = ftp::localPathFor(root, folded);
    require(local == root || local.startsWith(root + QLatin1Char('/')));
}

void checkPort(const QString &params)
{
    QString host;
    quint16 port = 0;
    if (!ftp::parsePortParameters(params, &host, &port))
        return;
    const QStringList fields = params.split(QLatin1Char(','));
    require(fields.size() == 6);
    int values[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const QString field = fields.at(i).trimmed();
        values[i] = field.toInt(&ok);
        require(ok && !field.isEmpty() && field.at(0).isDigit() && values[i] >= 0 && values[i] <= 255);
    }
    require(port >= 1 && port == values[4] * 256 + values[5]);
    require(host == QStringLiteral("%1.%2.%3.%4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    // Fed in small chunks, as a socket would deliver it.
    ftp::LineAssembler lines;
    QString workingDirectory = QStringLiteral("/");
    for (int at = 0; at < input.size(); at += 7) {
        lines.append(input.mid(at, 7));
        QByteArray line;
        ftp::LineAssembler::Result result;
        while ((result = lines.takeLine(&line)) == ftp::LineAssembler::Result::Line) {
            require(line.size() <= ftp::kMaxLineBytes);
            const ftp::CommandLine command = ftp::splitCommandLine(QString::fromUtf8(line).trimmed());
            require(command.command == command.command.toUpper());
            checkPath(workingDirectory, command.params);
            checkPort(command.params);
            workingDirectory = ftp::foldClientPath(workingDirectory, command.params);
            ftp::stripListFlag(command.params);
            ftp::parseRestOffset(command.params);
        }
        if (result == ftp::LineAssembler::Result::TooLong)
            return 0; // the connection is closed here
        require(lines.buffered() <= ftp::kMaxLineBytes + 1 + 7);
    }
    return 0;
}
