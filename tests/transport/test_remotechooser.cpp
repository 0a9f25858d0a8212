// The remote directory model, the remote file chooser and the rights dialog, on the
// simulated appliance through the fake plink.
#include "tests/kit/appliance_bytes.h"
#include "gui/transport/remotefile.h"
#include "gui/kit/plaintext.h"
#include "gui/transport/remotefilerightsdialog.h"
#include "gui/transport/remotefilesmanager.h"
#include "gui/transport/remotefsmodel.h"
#include "gui/transport/remotename.h"
#include "runtime/qt/codec.h"
#include "gui/transport/selectremotefile.h"
#include "tests/kit/typed_texts.h"
#include "tests/transport/scripted_answers.h"
#include "tests/transport/session.h"

#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

class TestRemoteChooser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listing();
    void pendingFiles();
    void filtersAndFailures();
    void namesAsTheyAre();
    void typedNamesAreUtf8();
    void headers();
    void chooserStartPaths_data();
    void chooserStartPaths();
    void chooserNavigation();
    void destinationOverwrite();
    void overwriteElsewhere_data();
    void overwriteElsewhere();
    void typedDirectory_data();
    void typedDirectory();
    void rights_data();
    void rightsNotRead();
    void rights();
    void rightsCheckedInTheirBox_data() { typedTextsTheSetLacks(); }
    void rightsCheckedInTheirBox();
};

static const QString conf = QStringLiteral("/usr/local/velkor/conf");

static QStringList column(const RemoteFSModel &model, int c)
{
    QStringList values;
    for (int r = 0; r < model.rowCount(); ++r)
        values << model.index(r, c).data().toString();
    return values;
}

// A small tree under conf/t: directories, files with blanks, a quote, an 8-bit name.
static void layOut(const ApplianceSimulator &sim)
{
    sim.writeFile(conf + "/t/zdir/inner", "x");
    sim.writeFile(conf + "/t/a dir'q/f", "x");
    sim.writeFile(conf + "/t/b  file.cml", QByteArray(1536, 'x'));
    sim.writeFile(conf + "/t/aaa", "");
    // An ISO-8859-2 byte in the name, written as bytes.
    const QByteArray name = QFile::encodeName(sim.hostPath(conf + "/t/")) + "caf\xe9.txt";
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
}

void TestRemoteChooser::initTestCase()
{
    SKIP_WITHOUT_APPLIANCE();
}

void TestRemoteChooser::listing()
{
    Session s;
    QVERIFY(s.open());
    layOut(s.sim);
    RemoteFSModel model(&s.connection, nullptr, QRegExp(), QRegExp());
    QString path = conf + "/t";
    QCOMPARE(model.listDirectory(path), 0);
    // Directories first, then files; names whole, an 8-bit byte as the character it is.
    QCOMPARE(column(model, 0), (QStringList{"a dir'q", "zdir", "aaa", "b  file.cml", "caf\u00e9.txt"}));
    QCOMPARE(column(model, 2), (QStringList{"Dir", "Dir", "File", "File", "File"}));
    QCOMPARE(model.index(3, 1).data().toString(), QString("1.5K"));
    QVERIFY(QRegularExpression("^\\d{4}-[A-Z][a-z]{2}-\\d{1,2} \\d\\d:\\d\\d:\\d\\d$")
                .match(model.index(0, 3).data().toString()).hasMatch());
    QVERIFY(!model.index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(!model.index(0, 1).data(Qt::DecorationRole).isValid());

    // A directory whose name holds a quote and a blank.
    path = conf + "/t/a dir'q";
    QCOMPARE(model.listDirectory(path), 0);
    QCOMPARE(column(model, 0), QStringList{"f"});

    path.clear();
    QCOMPARE(model.listDirectory(path), 0);
    QCOMPARE(path, QString("/"));
    QVERIFY(column(model, 0).contains("usr"));
}

void TestRemoteChooser::pendingFiles()
{
    Session s;
    QVERIFY(s.open());
    layOut(s.sim);
    RemoteFilesManager manager(&s.connection);
    RemoteFilesManager::setEditorManager(&manager);
    manager.setNewFile("k1", conf + "/t/new file.conf");
    manager.setNewFile("k2", conf + "/t/aaa");             // already listed
    manager.setNewFile("k3", conf + "/t/zdir/deeper");     // not the directory's own
    manager.setNewFile("k4", conf + "/tx/other");          // a sibling sharing the prefix
    RemoteFSModel model(&s.connection, nullptr, QRegExp(), QRegExp());
    QString path = conf + "/t";
    QCOMPARE(model.listDirectory(path), 0);
    RemoteFilesManager::setEditorManager(nullptr);
    const QStringList names = column(model, 0);
    QCOMPARE(names.count("aaa"), 1);
    QVERIFY(!names.contains("deeper"));
    QVERIFY(!names.contains("other"));
    QCOMPARE(names.last(), QString("new file.conf"));
    const int last = model.rowCount() - 1;
    QVERIFY2(model.row(last).startsWith("$rwxr--r-- 2 root wheel 0B "), qPrintable(model.row(last)));
    QCOMPARE(model.index(last, 1).data().toString(), QString("0B"));
    QCOMPARE(model.index(last, 2).data().toString(), QString("File"));
    QVERIFY(!model.index(last, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    // The row itself has the listing's form with the "$" mark.
    QVERIFY(RemoteFSModel::entryType("$rwxr--r-- 2 root wheel 0B Mar 7 14:05:09 2024 n") == RemoteFSModel::NewFile);
    QVERIFY(QRegularExpression("^\\d{4}-[A-Z][a-z]{2}-\\d{1,2} \\d\\d:\\d\\d:\\d\\d$")
                .match(model.index(last, 3).data().toString()).hasMatch());
}

void TestRemoteChooser::filtersAndFailures()
{
    Session s;
    QVERIFY(s.open());
    layOut(s.sim);
    RemoteFSModel cml(&s.connection, nullptr, QRegExp("\\.cml$"), QRegExp());
    QString path = conf + "/t";
    QCOMPARE(cml.listDirectory(path), 0);
    QCOMPARE(column(cml, 0), (QStringList{"a dir'q", "zdir", "b  file.cml"}));
    QSignalSpy reloaded(&cml, &RemoteFSModel::reloaded);
    path = conf + "/t/aaa";
    QCOMPARE(cml.listDirectory(path), 1);
    QCOMPARE(cml.rowCount(), 0);
    QCOMPARE(reloaded.size(), 1);
    // A name that would be an option stays a name.
    QVERIFY(RemoteFSModel::listCommand("-la").contains("'./-la'"));
}

// Each row is its own name, byte for byte: blanks at its edges, a line break, 8-bit bytes of
// either encoding, a backslash and a double quote (which ls writes escaped); a name in UTF-8
// is shown as such, one that is no UTF-8 as the 8-bit character set reads it; every shown form
// reads back as its name but the 8-bit twin of a UTF-8 name, which reads as that one (the
// chooser tells them by row), and each fetch gets its own file.
void TestRemoteChooser::namesAsTheyAre()
{
    Session s;
    QVERIFY(s.open());
    const QList<QByteArray> names{" lead", "lead", "lead ", "nl\nname", "nlXname", "caf\xe9", "caf\xc3\xa9",
                                  "b\\s\"q", "\x85\x7f"};
    const QByteArray dir = QFile::encodeName(s.sim.hostPath(conf + "/u/"));
    QVERIFY(QDir().mkpath(QString::fromLocal8Bit(dir)));
    for (const QByteArray &name : names) {
        // By bytes: no file name codec comes between.
        const int fd = ::open((dir + name).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        const QByteArray contents = "bytes of " + name;
        QCOMPARE(::write(fd, contents.constData(), size_t(contents.size())), ssize_t(contents.size()));
        ::close(fd);
    }
    RemoteFSModel model(&s.connection, nullptr, QRegExp(), QRegExp());
    QString path = conf + "/u";
    QCOMPARE(model.listDirectory(path), 0);
    QCOMPARE(model.rowCount(), int(names.size()));
    QStringList shown = column(model, 0);
    shown.sort();
    QCOMPARE(shown, (QStringList{"b\\s\"q", "caf\u00e9", "caf\u00e9", "lead", "lead\u2423", "nlXname",
                                 "nl\u20390A\u203Aname", "\u2039" "85\u203A\u2039" "7F\u203A", "\u2423lead"}));
    QTemporaryDir local;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString name = model.index(row, 0).data(RemoteFSModel::NameRole).toString();
        if (applianceBytes(name) == "caf\xe9")
            QCOMPARE(applianceBytes(nameFromVisible(model.index(row, 0).data().toString())), QByteArray("caf\xc3\xa9"));
        else
            QCOMPARE(nameFromVisible(model.index(row, 0).data().toString()), name);
        QVERIFY2(names.contains(applianceBytes(name)), qPrintable(model.row(row)));
        QString target = local.filePath(QString::number(row));
        QVERIFY2(RemoteFilesManager::download(&s.connection, conf + "/u/" + name, target, QString(), QString(), false,
                                              nullptr),
                 qPrintable(model.row(row)));
        QFile got(target);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), "bytes of " + applianceBytes(name));
        RemoteFilesManager files(&s.connection);
        RemoteFile *copy = files.file(conf + "/u/" + name);
        QVERIFY(copy);
        QCOMPARE(copy->data(), "bytes of " + applianceBytes(name));
    }
}

// A typed "café" is written in UTF-8 (and listed as "café" again); a picked row whose name is
// no UTF-8 is that row's name, whatever its twin in UTF-8.
void TestRemoteChooser::typedNamesAreUtf8()
{
    Session s;
    QVERIFY(s.open());
    const QByteArray dir = QFile::encodeName(s.sim.hostPath(conf + "/v/"));
    QVERIFY(QDir().mkpath(QString::fromLocal8Bit(dir)));
    for (const QByteArray &name : {QByteArray("caf\xc3\xa9"), QByteArray("p\xf8\xedli\xb9")}) {
        const int fd = ::open((dir + name).constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    SelectRemoteFile chooser(conf + "/v/", &s.connection, nullptr, true, true, QRegExp(), QRegExp());
    chooser.setPath(conf + "/v/");
    QCOMPARE(chooser.directoryModel()->rowCount(), 2);
    QCOMPARE(column(*chooser.directoryModel(), 0),
             (QStringList{QString::fromUtf8("caf\xc3\xa9"), QString::fromUtf8("p\xc5\x99\xc3\xadli\xc5\xa1")}));
    // Typed as listed: the file listed, in UTF-8 and in the 8-bit character set alike.
    chooser.lineEdit->setText(QString::fromUtf8("caf\xc3\xa9"));
    QCOMPARE(applianceBytes(chooser.selectedPath()), (conf + "/v/").toUtf8() + "caf\xc3\xa9");
    chooser.lineEdit->setText(QString::fromUtf8("p\xc5\x99\xc3\xadli\xc5\xa1"));
    QCOMPARE(applianceBytes(chooser.selectedPath()), (conf + "/v/").toUtf8() + "p\xf8\xedli\xb9");
    // A new name is written in UTF-8, so that it is listed as it was typed.
    chooser.lineEdit->setText(QString::fromUtf8("na\xc3\xafve \xe2\x82\xac"));
    QCOMPARE(applianceBytes(chooser.selectedPath()), (conf + "/v/").toUtf8() + "na\xc3\xafve \xe2\x82\xac");
    QCOMPARE(visibleName(QFileInfo(chooser.selectedPath()).fileName()), QString::fromUtf8("na\xc3\xafve \xe2\x82\xac"));
    for (int row = 0; row < 2; ++row) {
        chooser.treeView->setCurrentIndex(chooser.directoryModel()->index(row, 0));
        QCOMPARE(chooser.selectedPath(), conf + "/v/" + chooser.directoryModel()->name(row));
    }
}

void TestRemoteChooser::headers()
{
    RemoteFSModel model(nullptr, nullptr, QRegExp(), QRegExp());
    QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QString("Modified"));
    QVERIFY(!model.headerData(4, Qt::Horizontal).isValid());
    QVERIFY(!model.headerData(0, Qt::Vertical).isValid());
    QVERIFY(!model.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!model.index(0, 0).data().isValid());
    QCOMPARE(model.columnCount(), 4);
}

void TestRemoteChooser::chooserStartPaths_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("destination");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("current");   // name of the tree's current row
    QTest::addColumn<QString>("typed");     // the name field
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("selected");
    QTest::newRow("file mode, a file") << "/var/log/messages" << false << "/var/log" << "messages" << "" << true
                                       << "/var/log/messages";
    QTest::newRow("a new name") << conf + "/t/zdir/new.conf" << true << conf + "/t/zdir" << "" << "new.conf" << true
                                << conf + "/t/zdir/new.conf";
    QTest::newRow("ending in a slash") << conf + "/t/zdir/" << false << conf + "/t/zdir/" << "inner" << "" << true
                                       << conf + "/t/zdir/inner";
    QTest::newRow("gone, one level up") << conf + "/t/nothing/here" << false << conf + "/t" << "a dir'q" << "" << false
                                        << conf + "/t/a dir'q";
}

void TestRemoteChooser::chooserStartPaths()
{
    QFETCH(QString, start);
    QFETCH(bool, destination);
    Session s;
    // The logs are laid out before the session enters the appliance.
    s.sim.writeFile("/var/log/aaa.log", "x");
    s.sim.writeFile("/var/log/messages", "x");
    QVERIFY(s.open());
    layOut(s.sim);
    SelectRemoteFile chooser(start, &s.connection, nullptr, true, destination, QRegExp(), QRegExp());
    chooser.show();
    QVERIFY(QTest::qWaitFor([&] { return chooser.directoryModel()->rowCount() > 0; }, 20000));
    QTEST(chooser.currentPath(), "shown");
    const QModelIndex current = chooser.treeView->currentIndex();
    QTEST(current.isValid() ? current.data().toString() : QString(), "current");
    QTEST(chooser.lineEdit->text(), "typed");
    QTEST(chooser.okButton->isEnabled(), "ok");
    QTEST(chooser.selectedPath(), "selected");
    QCOMPARE(chooser.comboBox->itemText(chooser.comboBox->count() - 1), QString("/"));
}

void TestRemoteChooser::chooserNavigation()
{
    Session s;
    QVERIFY(s.open());
    layOut(s.sim);
    SelectRemoteFile chooser(conf + "/t", &s.connection, nullptr, true, false, QRegExp(), QRegExp());
    chooser.setPath(conf + "/t");
    QCOMPARE(chooser.comboBox->count(), 6); // the directory, four ancestors and "/"
    // A directory row keeps OK off; a file row turns it on.
    QVERIFY(!chooser.okButton->isEnabled());
    chooser.treeView->setCurrentIndex(chooser.directoryModel()->index(2, 0));
    QVERIFY(chooser.okButton->isEnabled());
    chooser.setPath("/usr/local");
    chooser.navigateUp();
    QCOMPARE(chooser.currentPath(), QString("/usr"));
    QCOMPARE(chooser.treeView->currentIndex().data().toString(), QString("local"));
    chooser.setPath("/");
    chooser.itemDoubleClicked(chooser.directoryModel()->index(column(*chooser.directoryModel(), 0).indexOf("usr"), 0));
    QCOMPARE(chooser.currentPath(), QString("/usr"));
    chooser.navigateUp();
    chooser.navigateUp();
    QCOMPARE(chooser.currentPath(), QString("/"));
    // A name with a quote and, after it, what would be a redirection outside quotes is a
    // name: its listing is a read, sent and shown.
    s.sim.writeFile(conf + "/t/it's>old/inner", "x");
    chooser.setPath(conf + "/t");
    const int row = int(column(*chooser.directoryModel(), 0).indexOf("it's>old"));
    QVERIFY(row >= 0);
    emit chooser.treeView->doubleClicked(chooser.directoryModel()->index(row, 0));
    QCOMPARE(chooser.currentPath(), conf + "/t/it's>old");
    QCOMPARE(column(*chooser.directoryModel(), 0), QStringList{"inner"});
    // Choosing "/" in the list of directories lists the root.
    chooser.setPath(conf);
    chooser.comboBox->setCurrentIndex(chooser.comboBox->count() - 1);
    QCOMPARE(chooser.currentPath(), QString("/"));
}

void TestRemoteChooser::destinationOverwrite()
{
    Session s;
    QVERIFY(s.open());
    layOut(s.sim);
    RemoteFilesManager manager(&s.connection);
    RemoteFilesManager::setEditorManager(&manager);
    manager.setNewFile("k", conf + "/t/pending.conf");
    SelectRemoteFile chooser(conf + "/t/", &s.connection, nullptr, true, true, QRegExp(), QRegExp());
    chooser.setPath(conf + "/t/");
    RemoteFilesManager::setEditorManager(nullptr);
    // The automatic first selection fills in no name.
    QVERIFY(chooser.lineEdit->text().isEmpty());
    // A file of the shown directory, by name or by its whole path.
    for (const QString &existing : {QString("aaa"), QString("pending.conf"), conf + "/t/aaa"}) {
        chooser.lineEdit->setText(existing);
        ModalAnswerer no(QMessageBox::No);
        chooser.accept();
        QCOMPARE(no.texts.size(), 1);
        const QString name = existing.section('/', -1);
        QVERIFY(no.texts.first().contains(QString("Selected file '%1' already exists on Velkor.").arg(name)));
        QCOMPARE(chooser.result(), int(QDialog::Rejected));
    }
    // A typed name is put into the shown directory; a typed absolute path is taken as it is.
    const QStringList typed{"fresh.conf", "/usr/local/velkor/conf/my ca",
                            "/usr/local/velkor/conf/ca/srv cert.pem"};
    const QStringList chosen{conf + "/t/fresh.conf", "/usr/local/velkor/conf/my ca",
                             "/usr/local/velkor/conf/ca/srv cert.pem"};
    for (int i = 0; i < typed.size(); ++i) {
        chooser.setResult(QDialog::Rejected);
        chooser.lineEdit->setText(typed.at(i));
        {
            ModalAnswerer none;
            chooser.accept();
            QVERIFY(none.texts.isEmpty());
        }
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
        QCOMPARE(chooser.selectedPath(), chosen.at(i));
    }
    // From the root as well.
    SelectRemoteFile root("/", &s.connection, nullptr, true, true, QRegExp(), QRegExp());
    root.setPath("/");
    root.lineEdit->setText("/usr/local/velkor/conf/my ca");
    QCOMPARE(root.selectedPath(), QString("/usr/local/velkor/conf/my ca"));
}

void TestRemoteChooser::overwriteElsewhere_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("asked");
    QTest::newRow("absolute, another directory") << conf + "/victim.cfg" << conf + "/victim.cfg" << true;
    QTest::newRow("relative, the directory above") << "../victim.cfg" << conf + "/victim.cfg" << true;
    QTest::newRow("relative, a directory below") << "zdir/inner" << conf + "/t/zdir/inner" << true;
    QTest::newRow("absolute, blank and quote") << conf + "/t/a dir'q/f" << conf + "/t/a dir'q/f" << true;
    QTest::newRow("pending, another directory") << "../other/pending.conf" << conf + "/other/pending.conf"
                                                << true;
    QTest::newRow("absolute, not there") << conf + "/fresh.cfg" << conf + "/fresh.cfg" << false;
    QTest::newRow("relative, not there") << "../fresh.cfg" << conf + "/fresh.cfg" << false;
}

// A typed name outside the shown directory is looked up on the appliance itself.
void TestRemoteChooser::overwriteElsewhere()
{
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(bool, asked);
    Session s;
    QVERIFY(s.open());
    layOut(s.sim);
    s.sim.writeFile(conf + "/victim.cfg", "kept\n");
    RemoteFilesManager manager(&s.connection);
    RemoteFilesManager::setEditorManager(&manager);
    manager.setNewFile("k", conf + "/other/pending.conf");
    SelectRemoteFile chooser(conf + "/t", &s.connection, nullptr, true, true, QRegExp(), QRegExp());
    chooser.setPath(conf + "/t");
    chooser.lineEdit->setText(typed);
    QCOMPARE(chooser.selectedPath(), chosen);
    {
        ModalAnswerer no(QMessageBox::No);
        chooser.accept();
        if (asked) {
            QCOMPARE(no.texts, QStringList{QString("Selected file '%1' already exists on Velkor.<br>Do you really "
                                                   "want to overwrite it?")
                                               .arg(richEscaped(typed))});
            QCOMPARE(chooser.result(), int(QDialog::Rejected));
        } else {
            QCOMPARE(no.texts, QStringList());
            QCOMPARE(chooser.result(), int(QDialog::Accepted));
        }
    }
    if (asked) {
        ModalAnswerer yes(QMessageBox::Yes);
        chooser.accept();
        QCOMPARE(yes.texts.size(), 1);
        QCOMPARE(chooser.result(), int(QDialog::Accepted));
    }
    RemoteFilesManager::setEditorManager(nullptr);
    QCOMPARE(s.sim.readFile(conf + "/victim.cfg"), QByteArray("kept\n"));
}

void TestRemoteChooser::typedDirectory_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("entered");
    QTest::newRow("a listed directory") << "zdir" << conf + "/t/zdir";
    QTest::newRow("absolute, elsewhere") << conf + "/t/a dir'q/" << conf + "/t/a dir'q/";
    QTest::newRow("through '..'") << "zdir/../../t/./zdir" << conf + "/t/zdir";
    QTest::newRow("above the root") << "../../../../../../../usr/local" << "/usr/local";
}

// A typed directory is entered, its path cleaned in the directory list; nothing is asked.
void TestRemoteChooser::typedDirectory()
{
    QFETCH(QString, typed);
    QFETCH(QString, entered);
    Session s;
    QVERIFY(s.open());
    layOut(s.sim);
    SelectRemoteFile chooser(conf + "/t", &s.connection, nullptr, true, true, QRegExp(), QRegExp());
    chooser.setPath(conf + "/t");
    chooser.lineEdit->setText(typed);
    ModalAnswerer none(QMessageBox::Yes);
    chooser.accept();
    QCOMPARE(none.texts, QStringList());
    QCOMPARE(chooser.result(), int(QDialog::Rejected));
    QCOMPARE(chooser.currentPath(), entered);
    QCOMPARE(chooser.comboBox->itemText(0), entered);
    QVERIFY(chooser.lineEdit->text().isEmpty());
    QVERIFY(!chooser.okButton->isEnabled());
}

// The rights' read, its session cut while it runs: the dialog has no rights to propose and
// says why, rather than the defaults of a new file.
void TestRemoteChooser::rightsNotRead()
{
    Session s;
    QVERIFY(s.open());
    const QString path = conf + "/rights.conf";
    s.sim.writeFile(path, "x");
    s.sim.holdAnswer("stat", true);
    bool cut = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The read of this file's rights, not another stat still ending.
        if (!cut && !s.sim.runningCommands().filter("stat -f").filter("%Sp").filter(path).isEmpty()) {
            cut = true;
            s.sim.cutConnections();
        }
    });
    poll.start(20);
    RemoteFilesManager manager(&s.connection);
    RemoteFilesManager::setEditorManager(&manager);
    RemoteFileRightsDialog dialog(nullptr, path);
    RemoteFilesManager::setEditorManager(nullptr);
    s.sim.holdAnswer("stat", false);
    QVERIFY(cut);
    QCOMPARE(dialog.unreadText(),
             "The connection to Velkor was lost before the answer to \"the owner, group and mode of " + path + "\" came.");
}

void TestRemoteChooser::rights_data()
{
    QTest::addColumn<QString>("stat");      // the appliance's answer; empty: no such file
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QList<int>>("flip");   // check boxes toggled, 0..8 from user Read
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("changed");
    QTest::newRow("new file, as is") << "" << "root" << "wheel" << QList<int>{} << "644" << true;
    QTest::newRow("known, as is") << "bob\nstaff\n-rw-r-----" << "bob" << "staff" << QList<int>{} << "640" << false;
    QTest::newRow("all off") << "bob\nstaff\n-rw-r-----" << "bob" << "staff" << QList<int>{0, 1, 3} << "000" << true;
    QTest::newRow("others read only") << "" << "root" << "wheel" << QList<int>{0, 1, 3} << "004" << true;
    QTest::newRow("group read only") << "" << "root" << "wheel" << QList<int>{0, 1, 6} << "040" << true;
}

void TestRemoteChooser::rights()
{
    QFETCH(QString, stat);
    QFETCH(QList<int>, flip);
    Session s;
    QVERIFY(s.open());
    const QString path = conf + "/rights.conf";
    if (!stat.isEmpty()) {
        s.sim.writeFile(path, "x");
        s.sim.writeFile("/.sim/stat.answer", stat.toLatin1() + "\n");
    }
    RemoteFilesManager manager(&s.connection);
    RemoteFilesManager::setEditorManager(&manager);
    RemoteFileRightsDialog dialog(nullptr, path);
    RemoteFilesManager::setEditorManager(nullptr);
    QTEST(dialog.edtOwner->text(), "owner");
    QTEST(dialog.edtGroup->text(), "group");
    QCheckBox *boxes[] = {dialog.cbUserRead,  dialog.cbUserWrite,  dialog.cbUserExecute,
                          dialog.cbGroupRead, dialog.cbGroupWrite, dialog.cbGroupExecute,
                          dialog.cbOtherRead, dialog.cbOtherWrite, dialog.cbOtherExecute};
    for (int n : flip)
        boxes[n]->toggle();
    dialog.accept();
    QTEST(dialog.rights()->mode, "mode");
    QTEST(dialog.rightsChanged(), "changed");
    QCOMPARE(dialog.rights()->parent(), &manager);
    // The mode reads back by position.
    QFETCH(QString, mode);
    FileRights back("", "", mode, nullptr);
    QCOMPARE(back.modeText().size(), 9);
    QCOMPARE(FileRights::permissionDigit(back.modeText().mid(6)), mode.right(1));
}

// The owner and the group go into the commit's chown: one the appliance's set cannot hold is
// refused in the dialog, which keeps the text with the character selected; the rights stay
// as they were, nothing is recorded for the commit.
void TestRemoteChooser::rightsCheckedInTheirBox()
{
    QFETCH(QString, typed);
    QFETCH(QString, named);
    QFETCH(QString, shown);
    QFETCH(QString, marked);
    Session s;
    QVERIFY(s.open());
    const QString path = conf + "/rights.conf";
    s.sim.writeFile(path, "x");
    s.sim.writeFile("/.sim/stat.answer", "bob\nstaff\n-rw-r-----\n");
    RemoteFilesManager manager(&s.connection);
    RemoteFilesManager::setEditorManager(&manager);
    RemoteFileRightsDialog dialog(nullptr, path);
    RemoteFilesManager::setEditorManager(nullptr);
    for (const auto &[field, what] : {std::pair{dialog.edtOwner, "The owner"}, std::pair{dialog.edtGroup, "The group"}}) {
        dialog.edtOwner->setText("bob");
        dialog.edtGroup->setText("staff");
        field->setText(typed);
        ScriptedAnswers boxes;
        dialog.accept();
        QCOMPARE(boxes.texts, QStringList{unsendableRefusal(what, shown, named)});
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(field->text(), typed);
        QCOMPARE(field->selectedText(), marked);
        QCOMPARE(dialog.rights()->owner, QString("bob"));
        QCOMPARE(dialog.rights()->group, QString("staff"));
        QVERIFY(!dialog.rightsChanged());
    }
}

QTEST_MAIN(TestRemoteChooser)
#include "test_remotechooser.moc"
