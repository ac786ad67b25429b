#pragma once
// What the simulated device knows and how it answers one command frame: a settings table
// (six-letter code -> current, default and allowed values), its identity, the image it reads back.
// Not thread-safe by itself: SimulatedDevice guards it.

#include "SimVisionCamera.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace zdsim {

struct SimIdentity
{
    // Lines of the system text ("Product Name:...") and the single answers.
    QByteArray productName = "SimScanner X1";
    QByteArray serialNumber = "SIM0001";
    QByteArray firmwareVersion = "1.0.0";
    QByteArray printerQuery = "SIMPRN\r\n";   // answer to PRNQRY
    bool answersSystem = true;                // false: QRY... answered with NAK

    bool hasBase = false;                     // a cordless base answers BASQSY...
    QByteArray baseProductName = "SimBase B1";
    QByteArray baseSerialNumber = "SIMB0001";
    QByteArray baseFirmwareVersion = "2.0.0";

    bool hasNetwork = false;                  // answers NETDEN*, LPA*, SMK*, GIP*
    QByteArray netDen = "0";
    QByteArray netLpa = "127.0.0.1";
    QByteArray netSmk = "255.0.0.0";
    QByteArray netGip = "127.0.0.1";
    bool netNakOne = false;                   // NAK the gateway query only

    // Firmware checks before a download; an empty text is not answered (NAK).
    QByteArray probeAnswer = "!";             // the raw answer to '?': '!' application, '<' loader
    bool answersInterf = true;                // false: "#INTERF*" answered with NAK
    QByteArray cpuName;                       // CPNQRY
    QByteArray baseProductQuery;              // BRNQRY
    QByteArray baseBoards;                    // BPIQRY: board lines, each ending CR LF
    QByteArray mainBoards;                    // HPIQRY
    QByteArray checkScript;                   // FWULUA: the script as hex text

    bool vision = false;                      // VXIENA answers "1"
    bool rfid = false;                        // URFDCH answers "1"

    QByteArray systemText() const;            // "Product Name:..\r\nSerial Number:..\r\nFirmware Version:.."
    QByteArray baseSystemText() const;
};

struct SimSetting
{
    SimSetting(QByteArray current_ = QByteArray(), QByteArray default_ = QByteArray(),
               QByteArray allowed_ = QByteArray())
        : current(std::move(current_)), defaultValue(std::move(default_)), allowed(std::move(allowed_))
    {
    }
    QByteArray current;
    QByteArray defaultValue;
    QByteArray allowed;  // answer to CODE^, e.g. "0-255_0:Off|1:On"
    // What a restart brings back: set by '@' (stored) commands; null means `current` as it stood.
    QByteArray stored;
    bool queryOnly = false;     // a set echoes the unchanged value; left out of the list replies
    bool notSupported = false;  // left out of the list replies
    QString controlType;        // from the setting pages; decides which values a set accepts
    QByteArray minimum;
    QByteArray maximum;
};

// The account a vision camera checks at USRLGI, and what it answers.
struct SimAccount
{
    QString user = QStringLiteral("admin");
    QString password = QStringLiteral("804791");
    QByteArray loginReply = R"({"resId":"SIMRES01","level":1})";
};

struct SimImage
{
    QByteArray bytes = QByteArray("IMG;\x03" "DATA;\x03", 12);
    int width = 640;
    int height = 480;
    int groupCount = 2;                       // size groups after "N" (IMGTGT 4T/5T)
    QByteArray firstBlock = "JFIF;\x03hdr";   // IMGJGT block before the image length
    // When set, sent verbatim after the echo of IMGGET/IMGTGT in place of the size part built
    // from the fields above: decode records such as "1N523M3S0P6L616263G10W20H|110W20H|…".
    QByteArray sizePart;
};

// A script as the device assembles it from LUAADD chunks, checking every chunk's header.
struct SimScript
{
    QByteArray assembling;      // the bytes received so far
    qint64 total = -1;          // announced length; -1 while no script is under way
    int nextIndex = 0;
    QByteArray crcText;         // announced CRC, eight hex digits
    QByteArray lastScript;      // the last script completed with a matching CRC
    QList<QByteArray> headers;  // every chunk header received, in order
    QStringList errors;         // why a chunk was refused, one line each
};

// The clock and the scan records a scanner keeps (WLSTMQ, WLSTMS, WLSTSF, WLSSBT, WLSCLF). The
// records go out as device output after the WLSSBT reply, each ended by the terminator that the
// setting TSUSET holds (hexadecimal digit pairs, "0D0A" by default).
struct SimStoredRecords
{
    QByteArray clock = "20240102133005";   // "yyyyMMddhhmmss"
    int timeStampFormat = 0;               // WLSTSF
    QList<QByteArray> records;             // record texts without terminator
    // How the output is cut into messages: recordsPerFrame > 0 puts that many records in each;
    // else frameBytes > 0 packs whole records into messages of at most that many bytes (or cuts
    // the stream at exactly that many bytes with cutAnywhere); else one message holds them all.
    int recordsPerFrame = 0;
    int frameBytes = 0;
    bool cutAnywhere = false;
    bool brandFrames = true;               // each message in a brand-header frame, as on the network
    int outputDelayMs = 20;                // after the WLSSBT reply
    QList<QByteArray> pendingOutput;       // taken by SimulatedDevice after the reply

    // The messages for the current records and terminator.
    QList<QByteArray> messages(const QByteArray &terminator) const;
    // "QOMRAX", the type bytes 00 01, the big-endian payload length, the payload.
    static QByteArray brandFrame(const QByteArray &payload);
};

class SimDeviceModel
{
public:
    SimDeviceModel();

    QMap<QString, SimSetting> settings;
    SimIdentity identity;
    SimImage image;
    SimAccount account;
    bool answerKeepAlive = false;
    bool nakAll = false;
    int nakSystemRounds = 0;   // this many frames that start with QRYSYS get NAK for everything
    QStringList nakCodes;  // these codes are answered with NAK whatever their value
    // Self-learning ("ATLSTA"): with `learns`, the command is acknowledged `learnMs` after it
    // arrived (SimulatedDevice holds the reply) and the `learnt` current values are in place by
    // then, as a learning run leaves them; without, the code is unknown.
    bool learns = false;
    int learnMs = 0;
    QMap<QString, QByteArray> learnt;
    // Commands the device answers only once their run is over (ms after they arrived), as the
    // calibration run of an asynchronous page button.
    QMap<QString, int> slowCodes{{QStringLiteral("CALRUN"), 300}};

    // A vision camera's resource package (RESDAT over 7E07): with answersResource the bytes are
    // sent with ACK (even when empty), without it RESDAT is refused.
    bool answersResource = false;
    QByteArray resourcePackage;
    // A vision camera's solutions and runs, consulted for 7E07 frames when identity.vision is set.
    SimVisionCamera visionCamera;
    SimStoredRecords storedRecords;

    // Replaces the settings by a description table (the offline scanner's XML), the query-only
    // and not-supported codes of an offline list file and the control types of its page files.
    // The reader is the simulator's own. False when the table cannot be read.
    bool loadTable(const QString &tableFile, const QString &offlineListFile);
    // A restart: every current value goes back to its stored one.
    void restoreStored();

    // The reply frame to a command frame of `kind` 1 or 7 with `payload` (prefix + text);
    // empty when the device stays silent.
    QByteArray answer(int kind, const QByteArray &payload);

    // A query value: "*" the current values, "&" the defaults, "^" the allowed values.
    static bool isLoneQuery(const QByteArray &value);
    // A picture request code (its answer is an image, not a setting value).
    static bool isImageCode(const QByteArray &code);
    // Splits a request body into whole commands (code and value each): groups at ';', parts at
    // ','; later parts of a group take the group's tag. A script chunk is taken whole.
    static QList<QByteArray> splitCommands(const QByteArray &body);

    // ---- scripts, data formats, decode areas (SimScriptFormats.cpp)
    SimScript script;
    // The data-format list of DFMQCU as the device answers it: one line "Data Format <n>:<entries>"
    // per format, each ended by CR LF (no ';' inside, which would end the reply entry).
    static QByteArray emptyDataFormats();
    // Adds the decode-area commands (percent, pixel and centre forms, the aiming-area pair) and a
    // ZORIVI whose range text allows 1 to `maxRegions` regions on a width x height image.
    void addDecodeAreaCommands(int width, int height, int maxRegions = 4);

private:
    struct Entry
    {
        QString code;
        QByteArray answer;
        char status;
    };
    Entry answerCommand(const QString &code, const QByteArray &value, char prefix);
    // The clock and stored-record codes; false for every other code (SimStoredRecords.cpp).
    bool answerRecordCommand(const QString &code, const QByteArray &value, Entry &out);
    // LUACLR, LUAADD, DFMCAL, DFMADD and DBGCNC; false for every other code.
    bool answerScriptOrFormat(const QString &code, const QByteArray &value, char prefix, Entry &out);
    Entry addScriptChunk(const QByteArray &value, char prefix);
    // The end of a script chunk command starting at pos (header length + stated chunk length),
    // or -1 when no LUAADD with a readable header starts there.
    static int scriptChunkEnd(const QByteArray &body, int pos);
    void addDataFormats(const QByteArray &rules);
    static bool accepts(SimSetting &setting, const QByteArray &value);
    QByteArray accountAnswer(const QString &code, const QByteArray &body) const;
    QByteArray listReply(char prefix, char query) const;
    QByteArray imageReply(char prefix, const QString &code, const QByteArray &parameter) const;
    QByteArray imageSizePart(const QString &code, const QByteArray &parameter) const;
    QMap<QString, QByteArray> identityAnswers() const;
};

// A resource package for `resourcePackage` from a folder: every file under `dir`, named by its
// path inside it. False when there is none or it cannot be zipped.
bool packageFromFolder(const QString &dir, QByteArray &zip);

} // namespace zdsim
