// hartprobe: a console program that sends the commands of "Protocol.xml" to a HART field
// device through a HART modem and prints every request and answer.
#include "App.h"
#include "AppFolders.h"
#include "Comm32.h"
#include "ConsoleCommands.h"
#include "DataExchange.h"
#include "PortCommands.h"
#include "ProbeScan.h"
#include "Protocol.h"
#include "StdObserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

QString ClassName(const std::exception& e) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return text;
}

// hartprobe --scan: the list of the devices on the line, without Protocol.xml or the console.
int ScanMain(const QString& optionsPath) {
    try {
        TApplication application(optionsPath);
        TDataManager dataManager(application);
        return RunLineScan(application, dataManager);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s: %s\n", ClassName(e).toUtf8().constData(),
                     QCoreApplication::applicationFilePath().toUtf8().constData(), e.what());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication qt(argc, argv);
    // The serial component's debug lines would clutter the console; QT_LOGGING_RULES can still
    // switch them on.
    QLoggingCategory::setFilterRules(QStringLiteral("hart.comm.debug=false"));

    // Installed: Options.ini and the COMn links live in the user's data folder; portable: in
    // the program's folder, as the serial component looks them up by default.
    const appfiles::TFolders& folders = appfiles::Current();
    if (folders.Mode == appfiles::TMode::Installed) {
        QString error;
        if (!appfiles::MakeFilesFolder(folders, &error))
            std::fprintf(stderr, "%s\n", error.toUtf8().constData());
        TComm32::SetLinkFolder(folders.Files);
    }

    const TCommandLine commandLine = ParseCommandLine(QCoreApplication::arguments().mid(1));
    if (commandLine.Action == TCommandLine::Scan)
        return ScanMain(folders.Files + QStringLiteral("/Options.ini"));
    if (commandLine.Action != TCommandLine::Console) {
        const TCommandResult result = RunCommandLine(commandLine, TComm32::LinkFolder());
        std::fputs(result.Out.toUtf8().constData(), stdout);
        std::fputs(result.Err.toUtf8().constData(), stderr);
        return result.ExitCode;
    }

    // Declared in the order they depend on each other, so that they end in reverse: the exchange
    // thread prints through the observer and the application until the data manager ends.
    std::unique_ptr<TProtocol> protocol;
    std::unique_ptr<TApplication> application;
    std::unique_ptr<TStdDataObserver> observer;
    std::unique_ptr<TDataManager> dataManager;
    try {
        // The working folder's Protocol.xml; an installed program falls back to the user's
        // copy, then the package's. A damaged file is an error wherever it was found.
        protocol = std::make_unique<TProtocol>(TProtocol::LoadFromFile(
            appfiles::LookUpShippedFile(folders, QStringLiteral("Protocol.xml"))));
        application =
            std::make_unique<TApplication>(folders.Files + QStringLiteral("/Options.ini"));
        observer = std::make_unique<TStdDataObserver>(*application, *protocol);
        dataManager = std::make_unique<TDataManager>(*application);
        dataManager->AddObserver(*observer);
        application->SetCommands(ConsoleCommands(*application, *dataManager, *protocol));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s: %s\n", ClassName(e).toUtf8().constData(),
                     QCoreApplication::applicationFilePath().toUtf8().constData(), e.what());
        return 1;
    }

    try {
        application->Start();
        application->Run();
    } catch (const std::exception& e) {
        std::printf("%s: %s\n", ClassName(e).toUtf8().constData(), e.what());
    }

    return 0;
}
