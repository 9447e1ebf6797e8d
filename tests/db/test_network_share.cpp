// A card file on a network share is told from one on a disk of this machine by the kind of
// its file system.
#include "db/sqlite/NetworkShare.h"

#include <QTemporaryDir>
#include <QTest>

// Sends bare file system numbers through isNetworkFileSystem and a real temporary folder through
// onNetworkShare, then compares the warning text whole. The kinds come as rows of a table, so both
// answers are tried without a share being mounted.
class TestNetworkShare : public QObject
{
    Q_OBJECT

private slots:
    void fileSystemKinds_data();
    void fileSystemKinds();
    void localFolderAndWarning();
};

void TestNetworkShare::fileSystemKinds_data()
{
    QTest::addColumn<quint32>("magic");
    QTest::addColumn<bool>("network");
    QTest::newRow("NFS") << quint32(0x6969) << true;
    QTest::newRow("SMB") << quint32(0x517B) << true;
    // The top bit is set here, so the number does not fit a signed 32-bit integer; the column and
    // its QFETCH both use quint32.
    QTest::newRow("CIFS") << quint32(0xFF534D42) << true;
    QTest::newRow("SMB2") << quint32(0xFE534D42) << true;
    QTest::newRow("9P") << quint32(0x01021997) << true;
    QTest::newRow("Ceph") << quint32(0x00C36400) << true;
    QTest::newRow("ext4") << quint32(0xEF53) << false;
    // Differs from 9P only in the last hex digit, 4 against 7, so the whole number has to be
    // compared.
    QTest::newRow("tmpfs") << quint32(0x01021994) << false;
    QTest::newRow("btrfs") << quint32(0x9123683E) << false;
    QTest::newRow("xfs") << quint32(0x58465342) << false;
    QTest::newRow("overlay") << quint32(0x794C7630) << false;
}

void TestNetworkShare::fileSystemKinds()
{
    QFETCH(quint32, magic);
    QFETCH(bool, network);
    QCOMPARE(db::sqlite::isNetworkFileSystem(magic), network);
}

void TestNetworkShare::localFolderAndWarning()
{
    QTemporaryDir dir;
    QVERIFY(!db::sqlite::onNetworkShare(dir.path()));
    // A missing folder inside a local one counts as local too.
    QVERIFY(!db::sqlite::onNetworkShare(dir.path() + QStringLiteral("/no such folder")));
    QCOMPARE(db::sqlite::networkShareWarning(QStringLiteral("/mnt/kadry/s/kartoteka.sqlite")),
             QStringLiteral("Файл базы данных /mnt/kadry/s/kartoteka.sqlite лежит на сетевом "
                            "диске: две рабочие станции могут его повредить. Для нескольких "
                            "рабочих мест нужен сервер PostgreSQL."));
}

QTEST_GUILESS_MAIN(TestNetworkShare)
#include "test_network_share.moc"
