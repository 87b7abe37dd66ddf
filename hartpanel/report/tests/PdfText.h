// The text of a PDF as Debian's poppler reads it (pdftotext -layout), with runs of blanks (the
// layout's columns, no-break spaces) made one space; empty when it cannot be read. For the tests
// of the report and of its window.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>

inline QString PdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    QString text = QString::fromUtf8(p.readAllStandardOutput());
    text.replace(QChar(0xA0), QLatin1Char(' '));
    return text.replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
}
