// The login name the records of operators' actions carry is the one the system's own tool gives.
#include "LoginName.h"

#include <QProcess>

#include <gtest/gtest.h>

TEST(LoginName, TheSystemsNameOfTheUser) {
    QProcess id;
    id.start(QStringLiteral("id"), {QStringLiteral("-un")});
    ASSERT_TRUE(id.waitForFinished(10000));
    const QString name = QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed();
    if (id.exitCode() != 0 || name.isEmpty())
        GTEST_SKIP() << "the user database has no entry for this user";
    EXPECT_EQ(appfiles::LoginName(), name);
}
