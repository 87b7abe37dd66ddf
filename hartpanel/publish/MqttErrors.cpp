/*
 * Turns the failure codes of a broker connection into one Russian sentence each, for a failed
 * attempt, a refusal by the broker and a broken link. The attempt and loss texts test for TLS
 * first, because the library's log line then says more than the code does; otherwise the code
 * picks the wording, and errno is used only with MOSQ_ERR_ERRNO. The functions keep no state and
 * work only from their arguments.
 */
#include "MqttErrors.h"

#include "SysError.h"

#include <mosquitto.h>

#include <cerrno>

namespace mqtt {

namespace {

QString SystemText(int err) {
    switch (err) {
    case ECONNREFUSED:
        return QStringLiteral("соединение отвергнуто (на этом порту брокер не слушает)");
    case ETIMEDOUT:
        return QStringLiteral("истекло время ожидания");
    case EHOSTUNREACH:
        return QStringLiteral("узел недоступен");
    case ENETUNREACH:
        return QStringLiteral("сеть недоступна");
    case ECONNRESET:
        return QStringLiteral("соединение сброшено");
    case EPIPE:
        return QStringLiteral("соединение закрыто брокером");
    default:
        return syserror::Describe(err);
    }
}

// The TLS failures an operator can act on, by OpenSSL's words.
QString TlsText(const QString& libraryLog) {
    // Our own check of the broker's certificate failed. This differs from the next case, where a
    // TLS alert such as "sslv3 alert bad certificate" comes from the other side. The matches are
    // case-sensitive, and any other log line is shown untranslated.
    if (libraryLog.contains(QLatin1String("certificate verify failed")))
        return QStringLiteral("сертификат брокера не подтверждён центром сертификации из "
                              "ca_file (или выдан на другое имя)");
    if (libraryLog.contains(QLatin1String("alert")) &&
        libraryLog.contains(QLatin1String("certificate")))
        return QStringLiteral("брокер не принял сертификат клиента");
    return libraryLog.isEmpty() ? QStringLiteral("ошибка TLS") : libraryLog;
}

// Either the code or the log line is enough, so a line mentioning SSL makes even MOSQ_ERR_ERRNO a
// TLS failure. The line passed in must therefore belong to the failure being described.
bool LooksLikeTls(int rc, const QString& libraryLog) {
    return rc == MOSQ_ERR_TLS || rc == MOSQ_ERR_TLS_HANDSHAKE ||
           libraryLog.contains(QLatin1String("OpenSSL")) ||
           libraryLog.contains(QLatin1String("SSL"));
}

} // namespace

QString ConnectFailureText(const QString& broker, int rc, int err, const QString& libraryLog) {
    // The two-argument arg() fills both places in one pass, so a percent sign inside the log text
    // is not taken for a placeholder.
    if (LooksLikeTls(rc, libraryLog))
        return QStringLiteral("нет связи с брокером %1: ошибка TLS: %2")
            .arg(broker, TlsText(libraryLog));
    switch (rc) {
    case MOSQ_ERR_EAI:
        return QStringLiteral("нет связи с брокером %1: не удаётся найти адрес узла").arg(broker);
    case MOSQ_ERR_ERRNO:
        return QStringLiteral("брокер %1 недоступен: %2").arg(broker, SystemText(err));
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return QStringLiteral("брокер %1 закрыл соединение, не приняв подключение").arg(broker);
    default:
        return QStringLiteral("нет связи с брокером %1: %2")
            .arg(broker, QString::fromUtf8(mosquitto_strerror(rc)));
    }
}

QString RefusalText(const QString& broker, int code) {
    QString why;
    // Codes 1 to 5 are the CONNACK return codes of MQTT 3.1.1; others are shown as a number.
    switch (code) {
    case 1:
        why = QStringLiteral("версия протокола не поддерживается");
        break;
    case 2:
        why = QStringLiteral("идентификатор клиента отвергнут (client_id)");
        break;
    case 3:
        why = QStringLiteral("брокер не готов принимать подключения");
        break;
    case 4:
        why = QStringLiteral("неверное имя пользователя или пароль");
        break;
    case 5:
        why = QStringLiteral("нет разрешения: проверьте имя пользователя и пароль");
        break;
    default:
        why = QStringLiteral("код отказа %1").arg(code);
    }
    return QStringLiteral("брокер %1 отказал в подключении: %2").arg(broker, why);
}

QString LossText(const QString& broker, int rc, int err, const QString& libraryLog) {
    if (LooksLikeTls(rc, libraryLog))
        return QStringLiteral("связь с брокером %1 прервана: ошибка TLS: %2")
            .arg(broker, TlsText(libraryLog));
    // With errno 0 there is no system reason to quote, so the plain sentence below is used.
    if (rc == MOSQ_ERR_ERRNO && err != 0)
        return QStringLiteral("связь с брокером %1 прервана: %2").arg(broker, SystemText(err));
    return QStringLiteral("связь с брокером %1 прервана").arg(broker);
}

} // namespace mqtt
