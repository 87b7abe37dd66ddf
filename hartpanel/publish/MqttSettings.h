// Settings of the publishing to an MQTT broker: the file "mqtt.ini" in the folder where
// hartpanel keeps its files. Without that file nothing is published.
//
//     [broker]
//     host = 192.168.1.20        ; default localhost
//     port = 1883                ; default 1883, with TLS 8883
//     client_id = lab1-hartpanel ; default: the host name and "-hartpanel"
//     keepalive = 30             ; seconds
//     user = lm3
//     password_file = mqtt.pass  ; readable by its owner only (or password = ... here)
//     [tls]
//     ca_file = ca.crt           ; TLS on when set
//     cert_file = client.crt     ; optional client certificate with its key_file
//     key_file = client.key
//     [publish]
//     prefix = lm3
//     outbox_limit = 100000
//
// Relative paths are taken from the folder of mqtt.ini. Every problem gives one Russian
// message naming the file, the line or the setting. mqtt.ini, the password file and the
// certificates are opened without blocking and taken only as regular files (fileio::
// OpenRegularFile): a FIFO or a device named in their place is refused at once, never waited
// on.
#pragma once

#include <QByteArray>
#include <QString>

namespace mqtt {

inline constexpr char kSettingsFileName[] = "mqtt.ini";
inline constexpr qint64 kDefaultOutboxLimit = 100000;

struct TSettings {
    QString Host = QStringLiteral("localhost");
    int Port = 1883;
    QString ClientId;
    int KeepAlive = 30; // s
    QString User;
    bool HasPassword = false;
    QByteArray Password;
    QString CaFile; // TLS when set
    QString CertFile;
    QString KeyFile;
    QString Prefix = QStringLiteral("lm3");
    qint64 OutboxLimit = kDefaultOutboxLimit;
    // The folder of mqtt.ini: the outbox journal lives there too.
    QString Folder;

    bool Tls() const { return !CaFile.isEmpty(); }
    QString StatusTopic() const { return Prefix + QLatin1Char('/') + ClientId + "/status"; }
};

struct TSettingsResult {
    enum TKind { Absent, Valid, Invalid };
    TKind Kind = Absent;
    TSettings Settings; // Valid only
    QString Error;      // Invalid only: what is wrong, in Russian
};

// Reads mqtt.ini of the folder. Absent when there is no such file.
TSettingsResult LoadSettings(const QString& folder);

// The settings of a file's text. `fileName` names the file in messages and is the file
// checked when the password stands in it; `hostName` makes the default client id.
TSettingsResult ParseSettings(const QByteArray& text, const QString& folder,
                              const QString& fileName, const QString& hostName);

// "<host name>-hartpanel", without the characters a topic level cannot hold.
QString DefaultClientId(const QString& hostName);

// Empty when only the owner can read the file; otherwise why it is refused.
QString SecretFileProblem(const QString& path);

} // namespace mqtt
