#pragma once

#include <QString>

// Texts of the program that tests of several units check, exactly as the
// program shows or prints them, written once so that no copy drifts apart.

// The port box's first entry, which names no port.
inline const QString portPlaceholder = QStringLiteral("Select a port");
// A path where no port will ever be.
inline const QString missingPort = QStringLiteral("/dev/kvr-no-such-port");

// The connection status and its two looks.
inline const QString noConnection = QStringLiteral("No connection");
inline QString connectedTo(const QString &port)
{
    return QStringLiteral("Connected to port ") + port;
}
inline const QString styleConnected =
    QStringLiteral("color: green; font-weight: bold; font-size: 16px;font-family: 'futur';");
inline const QString styleDisconnected =
    QStringLiteral("color: #36537e; font-weight: bold; font-size: 16px; font-family: 'futur';");

// Console lines. The failures are followed by the system's description.
inline const QString notConnected = QStringLiteral("Port série non connecté");
inline const QString openFailure = QStringLiteral("Erreur de connexion : ");
inline const QString sendFailure = QStringLiteral("Erreur envoi commande: ");
inline const QString readFailure = QStringLiteral("Erreur lecture port série : ");
inline const QString requestLine = QStringLiteral("Commande $DM envoyée pour détecter le moteur");

// The alarm of a motor that may run out of reach, and the run state.
inline const QString alertLinkLost =
    QStringLiteral("Link lost: the motor may still be running. Choose its port again, then press Stop.");
inline const QString alertStopLost =
    QStringLiteral("Stop did not reach the drive: the motor may still be running. Choose its port again, then press "
                   "Stop.");
inline const QString alertReconnected = QStringLiteral("The motor may still be running: press Stop.");
inline QString alertOnPort(const QString &port)
{
    return QStringLiteral("The motor on %1 may still be running: choose its port again, then press Stop.").arg(port);
}
inline const QString motorStopped = QStringLiteral("Motor stopped");
inline const QString motorRunning = QStringLiteral("Motor running");
inline const QString motorMayRun = QStringLiteral("Motor may be running");
inline const QString notSent = QStringLiteral("Not sent: ");

// The status tooltip's first line for a failure, in English whatever the
// console says, followed by the system's description.
inline const QString couldNotOpen = QStringLiteral("Could not open the port: ");
inline const QString lostWhileReading = QStringLiteral("The link was lost while reading: ");
inline const QString lostWhileSending = QStringLiteral("The link was lost while sending: ");

// The monitor's entry for a link that failed.
inline const QString errorEntry = QStringLiteral("Erreur: Port série non connecté");

#ifdef KVR_DATA_DIR
// The program's data files, made by the build.
inline const QString dataDir = QStringLiteral(KVR_DATA_DIR);
#endif
