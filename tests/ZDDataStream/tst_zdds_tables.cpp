// The shared tables of opened devices, within this process and across processes (fork); the
// suite's other programs that touch them wait on the zdds_tables resource lock.
#include "DataStream.h"
#include "IpcInternal.h"
#include "ModuleSettings.h"
#include "ShareMemoryTables.h"
#include "SimPtyDevice.h"
#include "TestSupport.h"
#include "ZDDataStream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <csignal>
#include <functional>
#include <cstring>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the list through a fresh object. It returns an empty string both for an empty slot and for
// a path that showShareMemory does not show.
std::u16string listed(int index)
{
    // showShareMemory returns only "\\.\" paths; read the raw slot for the others.
    CShareMemoryCtrl list;
    std::u16string out;
    list.showShareMemory(index, out);
    return out;
}

// With 1 as the second argument the call only counts entries. A fresh object given 0 clears the
// whole list, as listEdgeCases shows. The count stays -1 if the call does not set it.
int listCount()
{
    CShareMemoryCtrl list;
    int count = -1;
    list.updateShareMemory(count, 1);
    return count;
}

// Builds a record on the stack. Mask bit 0x1 is set only when a path is given, 0x2 only for a
// name, and 0x4 only for a serial. The text is copied without a terminator, so the end of the
// string rests on the zeroed record.
strucTaluvoCmd record(const std::u16string &path, const std::u16string &name = std::u16string(),
                      const char *serial = nullptr)
{
    strucTaluvoCmd r{};
    if (!path.empty()) {
        std::memcpy(r.path, path.data(), path.size() * 2);
        r.mask |= 0x1;
    }
    if (!name.empty()) {
        std::memcpy(r.name, name.data(), name.size() * 2);
        r.mask |= 0x2;
    }
    if (serial) {
        // strncpy copies at most 127 bytes, and the rest of the zeroed serial field stays zero.
        std::strncpy(r.serial, serial, 127);
        r.mask |= 0x4;
    }
    return r;
}

// Counts the table's slots 0 to 63 that have any mask bit set.
int usedRecords()
{
    CShareMemoryCmd cmd;
    int n = 0;
    strucTaluvoCmd slot;
    for (int i = 0; i < 64; ++i)
        if (cmd.showShareMemoryCmd(i, &slot) && slot.mask)
            ++n;
    return n;
}

// A child that runs `body`, reports on the pipe and waits to be killed.
pid_t childThatHolds(const std::function<void()> &body, int *readyFd)
{
    // The pipe is made before fork, so parent and child share both ends.
    int p[2];
    if (pipe(p) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child runs `body`, reports on the pipe, then pauses until it is killed. The tables
        // keep whatever it registered for as long as it lives.
        body();
        (void)!::write(p[1], "r", 1);
        for (;;)
            pause();
    }
    ::close(p[1]);
    *readyFd = p[0];
    char c;
    (void)!::read(p[0], &c, 1);
    // By this point the child's body has finished and the child is still alive.
    return pid;
}

// SIGKILL lets the child run no cleanup, so its table entries stay behind for the library to
// reclaim. waitpid reaps it, so its process is gone before the next check.
void killHard(pid_t pid, int fd)
{
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ::close(fd);
}

} // namespace

class TestZddsTables : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void layout();
    void recordEdgeCases();
    void listEdgeCases();
    void tableCreatedByAppend();
    void deadOwnersAreReclaimed();
    void deadOwnerOfTheLock();
    void trackingObjectLeavesOthersPaths();
    void handleRemovesOnlyItsOwnEntry();
    void tooLongPathIsNotRegistered();
    void writeIpcInfoAndDebug();

private:
    QTemporaryDir m_dir;
};

void TestZddsTables::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zds::setModuleFolderForTest(m_dir.path().toStdString());
}

void TestZddsTables::init()
{
    // Both tables are shared between processes, so they are emptied before every slot and each
    // count starts at zero.
    CShareMemoryCtrl().cleanShareMemoryAll();
    CShareMemoryCmd().cleanShareMemoryCmdAll();
}

void TestZddsTables::layout()
{
    // Each name becomes an object under /dev/shm with the user id appended. The list region maps
    // 33280 bytes, and the record table maps 0x90000 bytes.
    const std::string uid = std::to_string(getuid());
    CShareMemoryCtrl list;
    CShareMemoryCmd cmd;
    SharedMemory memory;
    QCOMPARE(memory.Open(u"Local\\ShareMemory", 1), 1);
    QCOMPARE(memory.MapAt(0, 33280), 1);
    // The first mapping is closed before the same object opens the second name.
    memory.Close();
    QCOMPARE(memory.Open(u"Local\\ShareMemoryCmd", 1), 1);
    QCOMPARE(memory.MapAt(0, 0x90000), 1);
    QVERIFY(QFile::exists(QString::fromStdString("/dev/shm/Local_ShareMemory." + uid)));
    QVERIFY(QFile::exists(QString::fromStdString("/dev/shm/Local_ShareMemoryCmd." + uid)));
}

void TestZddsTables::recordEdgeCases()
{
    CShareMemoryCmd cmd;
    // Open, close, open again: one slot, taken up again.
    strucTaluvoCmd a = record(u"\\\\?\\usb#a");
    QCOMPARE(cmd.writeShareMemoryCmd(&a), 1);
    QCOMPARE(cmd.deleteShareMemoryCmd(&a), 1);
    strucTaluvoCmd slot{};
    QCOMPARE(cmd.showShareMemoryCmd(0, &slot), 1);
    QCOMPARE(uint32_t(slot.closed), 1u);                          // closed, not cleared
    QCOMPARE(cmd.findShareMemoryCmd(&a), 1);            // and still found
    QCOMPARE(cmd.writeShareMemoryCmd(&a), 1);
    // Reopening reused the closed slot, so only one slot is in use.
    QCOMPARE(usedRecords(), 1);
    QCOMPARE(cmd.showShareMemoryCmd(0, &slot), 1);
    QCOMPARE(uint32_t(slot.closed), 0u);

    // A key with the name bit finds only named slots; a closed slot is not returned.
    strucTaluvoCmd b = record(u"\\\\?\\usb#b", u"Scanner B");
    QCOMPARE(cmd.writeShareMemoryCmd(&b), 1);
    // The key carries only the name bit, so the lookup goes by name and fills in the slot's path.
    strucTaluvoCmd byName = record(std::u16string(), u"Scanner B");
    QCOMPARE(cmd.getShareMemoryCmd(&byName), 1);
    QCOMPARE(zddsPackedText(byName.path, sizeof byName.path), std::u16string(u"\\\\?\\usb#b"));
    strucTaluvoCmd unnamed = record(std::u16string(), u"Scanner A");
    QCOMPARE(cmd.getShareMemoryCmd(&unnamed), 0);
    QCOMPARE(cmd.deleteShareMemoryCmd(&b), 1);
    byName = record(std::u16string(), u"Scanner B");
    // The same name no longer matches once its slot is closed.
    QCOMPARE(cmd.getShareMemoryCmd(&byName), 0);

    // Buffers go to and come from the slot the key chooses.
    strucTaluvoCmd withBuffer = record(u"\\\\?\\usb#a");
    withBuffer.length1 = 3;
    std::memcpy(withBuffer.buffer1, "xyz", 3);
    // The index 1 selects buffer1 and length1 of the slot whose path equals the key's.
    QCOMPARE(cmd.writeBuffer(&withBuffer, 1), 1);
    strucTaluvoCmd reader = record(u"\\\\?\\usb#a");
    QCOMPARE(cmd.readBuffer(&reader, 1), 1);
    QCOMPARE(int(reader.length1), 3);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(reader.buffer1), 3), QByteArray("xyz"));

    // Field rules: find is any equal field, match is no differing field; update copies by mask.
    strucTaluvoCmd key = record(u"p", u"n"), other = record(u"p", u"m");
    QCOMPARE(cmd.findDevice(&key, &other), 1);
    QCOMPARE(cmd.matchDevice(&key, &other), 0);
    strucTaluvoCmd empty{};
    // An all-zero record has no field that differs, so matchDevice gives 1.
    QCOMPARE(cmd.matchDevice(&key, &empty), 1);
    QCOMPARE(cmd.updateDevice(&key, &empty), 1);
    // The update copies the key's masked fields and its mask, 0x1 | 0x2 = 0x3.
    QCOMPARE(uint32_t(empty.mask), 0x3u);
    // Without a target record, update returns 0.
    QCOMPARE(cmd.updateDevice(&empty, nullptr), 0);
    // Index 64 is past the 64 slots, so the call returns 0.
    QCOMPARE(cmd.showShareMemoryCmd(64, &slot), 0);

    // A full table refuses a new device.
    for (int i = usedRecords(); i < 64; ++i) {
        // Two letters give each fill record its own path. For example, i = 27 gives "fillBb".
        // Filling stops at 64 used slots.
        strucTaluvoCmd r = record(u"fill" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(u'a' + i / 26));
        QCOMPARE(cmd.writeShareMemoryCmd(&r), 1);
    }
    strucTaluvoCmd extra = record(u"one too many");
    // The 65th distinct path finds no free slot and is refused.
    QCOMPARE(cmd.writeShareMemoryCmd(&extra), 0);
}

void TestZddsTables::listEdgeCases()
{
    CShareMemoryCtrl list;
    // Both a null path and an empty path are refused.
    QCOMPARE(list.writeShareMemory(nullptr), 0);
    QCOMPARE(list.writeShareMemory(u""), 0);
    // A USB path is stored and counted, even though showShareMemory does not return it.
    QCOMPARE(list.writeShareMemory(u"\\\\?\\usb#vid_1234&pid_0001#x"), 1);
    QCOMPARE(list.writeShareMemory(u"\\\\.\\COM3"), 1);
    QCOMPARE(listed(0), std::u16string());              // a USB path is not shown
    QCOMPARE(listed(1), std::u16string(u"\\\\.\\COM3"));
    std::u16string out = u"x";
    QCOMPARE(list.showShareMemory(64, out), 0);
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\COM3"), 1);
    // Comparison is exact, so case matters.
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\com3"), 0);    // exact
    QCOMPARE(list.deleteShareMemory(u"\\\\.\\COM3"), 1);
    QCOMPARE(list.deleteShareMemory(u"\\\\.\\COM3"), 0);

    // Fills the list from its current count up to 64 entries, each with a distinct two-letter COM
    // name.
    for (int i = listCount(); i < 64; ++i)
        QCOMPARE(list.writeShareMemory((u"\\\\.\\COM" + std::u16string(1, char16_t(u'A' + i % 26))
                                        + char16_t(u'a' + i / 26)).c_str()), 1);
    QCOMPARE(list.writeShareMemory(u"\\\\.\\COM99"), 1);   // a full list is not reported
    // The write returned 1, but the path was not stored.
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\COM99"), 0);

    int count = 0;
    QCOMPARE(list.updateShareMemory(count, 1), 1);
    QCOMPARE(count, 64);
    QCOMPARE(listCount(), 64);
    CShareMemoryCtrl fresh;
    QCOMPARE(fresh.updateShareMemory(count, 0), 1);     // met none: clears all
    QCOMPARE(listCount(), 0);
}

void TestZddsTables::tableCreatedByAppend()
{
    // The name is unlinked first, so this object's constructor creates the table anew.
    shm_unlink(zds::posixObjectName(u"Local\\ShareMemoryCmd").c_str());
    strucTaluvoCmd r = record(u"\\\\?\\usb#c", u"C");
    CShareMemoryCmd cmd;    // creates it, empty
    // The name is removed again while the object stays usable. The first append stores the record
    // in slot 0 but returns 0.
    shm_unlink(zds::posixObjectName(u"Local\\ShareMemoryCmd").c_str());
    QCOMPARE(cmd.appendShareMemoryCmd(&r), 0);
    strucTaluvoCmd slot{};
    QCOMPARE(cmd.showShareMemoryCmd(0, &slot), 1);
    QCOMPARE(zddsPackedText(slot.path, sizeof slot.path), std::u16string(u"\\\\?\\usb#c"));
    QCOMPARE(cmd.appendShareMemoryCmd(&r), 1);           // now it finds the open slot
}

void TestZddsTables::deadOwnersAreReclaimed()
{
    int fd = -1;
    // The child registers COM7 in both the list and the record table, then stays alive holding it.
    const pid_t child = childThatHolds([] { zds::Tables::registerPath(u"\\\\.\\COM7", nullptr); }, &fd);
    CShareMemoryCtrl list;
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\COM7"), 1);
    strucTaluvoCmd key = record(u"\\\\.\\COM7");
    CShareMemoryCmd cmd;
    QCOMPARE(cmd.getShareMemoryCmd(&key), 1);           // open
    killHard(child, fd);
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\COM7"), 0);   // emptied
    key = record(u"\\\\.\\COM7");
    QCOMPARE(cmd.getShareMemoryCmd(&key), 0);           // closed
    // The dead owner's record is closed rather than removed, so find still sees it.
    QCOMPARE(cmd.findShareMemoryCmd(&key), 1);          // but kept
}

void TestZddsTables::deadOwnerOfTheLock()
{
    int fd = -1;
    const pid_t child = childThatHolds([] {
        // static keeps the lock object, and the lock it holds, alive past the lambda until the
        // child is killed.
        static SharedMemory lock;
        lock.Lock(0);
        zds::Tables::registerPath(u"\\\\.\\COM8", nullptr);
    }, &fd);
    killHard(child, fd);
    QElapsedTimer timer;
    timer.start();
    CShareMemoryCtrl list;                              // takes "_Lock" from the dead owner
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\COM8"), 0);
    // Finishing well under the hang bound shows the dead owner's lock was taken without waiting it
    // out.
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
}

void TestZddsTables::trackingObjectLeavesOthersPaths()
{
    int fd = -1;
    const pid_t child = childThatHolds([] {
        zds::Tables::registerPath(u"\\\\.\\COM9", nullptr);
        zds::Tables::registerPath(u"AA:BB:CC:DD:EE:FF/SN1", nullptr);
        zds::Tables::registerPath(u"\\\\?\\usb#vid_1&pid_2#gone", nullptr);
        zds::Tables::registerPath(u"\\\\?\\usb#vid_1&pid_2#here", nullptr);
    }, &fd);
    {
        // A tracking object looks up only the "here" USB path in its own scope.
        CShareMemoryCtrl listing(true);
        QCOMPARE(listing.cmpShareMemory(u"\\\\?\\usb#vid_1&pid_2#here"), 1);
    }
    CShareMemoryCtrl list;
    // After the tracking object's scope ends, the COM path, the network path and the USB path it
    // looked up stay listed. The other USB path of the same live child is gone.
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\COM9"), 1);
    QCOMPARE(list.cmpShareMemory(u"AA:BB:CC:DD:EE:FF/SN1"), 1);
    QCOMPARE(list.cmpShareMemory(u"\\\\?\\usb#vid_1&pid_2#here"), 1);
    QCOMPARE(list.cmpShareMemory(u"\\\\?\\usb#vid_1&pid_2#gone"), 0);
    killHard(child, fd);
}

void TestZddsTables::handleRemovesOnlyItsOwnEntry()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    // Makes a per-slot COM folder and exports it, so the handle opens the simulated port on COM 5.
    const QString comFolder = QDir(m_dir.path()).filePath("com");
    QVERIFY(QDir().mkpath(comFolder));
    qputenv("ZD_COM_DIR", QFile::encodeName(comFolder));
    zdsim::SimPtyDevice device(comFolder, 5);
    QVERIFY(device.start());
    DataStream handle;
    CShareMemoryCtrl list;
    int err = -1;
    // openCom lists "\\.\COM5", and close removes that entry.
    QVERIFY(handle.openCom(5, 9600, 8, 0, 0, 0, &err));
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\COM5"), 1);
    handle.close();
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\COM5"), 0);

    // Another entry of the same path (another owner): this handle's closes leave it.
    QCOMPARE(list.writeShareMemory(u"\\\\.\\COM5"), 1);
    QVERIFY(handle.openCom(5, 9600, 8, 0, 0, 0, &err));
    handle.close();
    // A second close does not remove anything more, so the other owner's entry stays.
    handle.close();
    QCOMPARE(list.cmpShareMemory(u"\\\\.\\COM5"), 1);
    QCOMPARE(listCount(), 1);
    // A port that dies closes itself: its entry goes, once.
    QVERIFY(handle.openCom(5, 9600, 8, 0, 0, 0, &err));
    QCOMPARE(listCount(), 2);
    device.vanish();
    // The port vanishing makes the handle drop its own entry on its own. QTRY polls for this
    // within the hang bound.
    QTRY_COMPARE_WITH_TIMEOUT(listCount(), 1, zdtest::kHangBoundMs);
    handle.close();
    // The later close does not remove a second entry, so the other owner's entry stays.
    QCOMPARE(listCount(), 1);
}

void TestZddsTables::tooLongPathIsNotRegistered()
{
    // A 300-unit path is refused, and neither table gains an entry. A path of 259 units is
    // accepted.
    const std::u16string longPath(300, u'x');
    QVERIFY(!zds::Tables::registerPath(longPath, nullptr));
    QCOMPARE(listCount(), 0);
    QCOMPARE(usedRecords(), 0);
    QVERIFY(zds::Tables::registerPath(std::u16string(259, u'y'), nullptr));
    QCOMPARE(listCount(), 1);
}

void TestZddsTables::writeIpcInfoAndDebug()
{
    DataStream handle;
    // With neither name nor serial, there is nothing to write and the call returns 0.
    QCOMPARE(zdds_writeIPCInfo(&handle, nullptr, nullptr), 0);   // nothing to write
    zds::Tables::registerPath(u"\\\\.\\COM4", nullptr);
    QCOMPARE(zdds_writeIPCInfo(&handle, u"Scanner", "SN42"), 0);  // no slot with that name or serial
    strucTaluvoCmd named = record(std::u16string(), u"Scanner");
    CShareMemoryCmd cmd;
    QCOMPARE(cmd.writeShareMemoryCmd(&named), 1);
    QCOMPARE(zdds_writeIPCInfo(&handle, u"Scanner", "SN42"), 1);  // found by name, serial added
    strucTaluvoCmd bySerial{};
    std::strcpy(bySerial.serial, "SN42");
    bySerial.mask = 0x4;
    // The serial that writeIPCInfo added to the named slot now finds that slot through a
    // serial-only key.
    QCOMPARE(cmd.getShareMemoryCmd(&bySerial), 1);

    // Mode 0 returns 1 and leaves the list untouched. Mode 1 clears it, and mode 7 is refused with
    // 0.
    QCOMPARE(zdds_debug(0, nullptr, nullptr), 1);
    QCOMPARE(listCount(), 1);
    QCOMPARE(zdds_debug(1, nullptr, nullptr), 1);
    QCOMPARE(listCount(), 0);
    QCOMPARE(zdds_debug(7, nullptr, nullptr), 0);
}

QTEST_GUILESS_MAIN(TestZddsTables)
#include "tst_zdds_tables.moc"
