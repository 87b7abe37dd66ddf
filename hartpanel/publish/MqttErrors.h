// Russian texts of the ways a connection to the broker fails. `broker` is "host:port";
// `libraryLog` the last error line libmosquitto logged (it carries OpenSSL's reason).
#pragma once

#include <QString>

namespace mqtt {

// mosquitto_connect failed with `rc` (errno `err` for MOSQ_ERR_ERRNO).
QString ConnectFailureText(const QString& broker, int rc, int err, const QString& libraryLog);
// The broker answered the connection with a refusal code (CONNACK).
QString RefusalText(const QString& broker, int code);
// An open connection ended (mosquitto_loop or the disconnect callback gave `rc`).
QString LossText(const QString& broker, int rc, int err, const QString& libraryLog);

} // namespace mqtt
