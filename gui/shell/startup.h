#pragma once
// The program's entry: process set-up, the command line and its modes.
#include <QByteArray>
#include <QString>
#include <QStringList>

enum class StartMode { Launcher, HiddenLauncher, Connection, Editor, Log, Usage };

struct StartOptions
{
    StartMode mode = StartMode::Launcher;
    QString file;
    QString host;
    QString port = QStringLiteral("22");
    QString user = QStringLiteral("root");
    QString key;
    bool agentForwarding = false; // on only when asked for
};

// The application's argument list (entry 0 is the program); connection mode takes the
// values stored for its host from the connection history.
StartOptions parseCommandLine(const QStringList &arguments);

int velkorMain(int argc, char **argv);
void setupApplication();
void showUsage();
void showAbout();

// Initialises the configuration library and keeps its version tag.
void initialiseLibrary(char **argv);
const QByteArray &libraryVersionTag();
