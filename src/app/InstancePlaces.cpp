// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/InstancePlaces.h"

#include "platform/Environment.h"
#include "platform/LocalChannel.h"
#include "storage/Settings.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

// The data folder's full path with its links resolved, also when it does not exist yet: the
// nearest existing folder above it is resolved and the rest appended.
QString CanonicalFolder(const QString &folder) {
  QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  QString rest;
  while (!QFileInfo::exists(existing)) {
    const qsizetype slash = existing.lastIndexOf(u'/');
    if (slash <= 0)
      return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    rest = existing.mid(slash) + rest;
    existing.truncate(slash);
  }
  return QFileInfo(existing).canonicalFilePath() + rest;
}

// "quillgate-" and 16 hexadecimal digits of the folder's hash: short enough for a socket path.
// Every version must name a folder's lock alike, or two of them could run on one folder.
QString NameFor(const QString &dataFolder) {
  const QByteArray hash =
      QCryptographicHash::hash(CanonicalFolder(dataFolder).toUtf8(), QCryptographicHash::Sha256);
  return QStringLiteral("quillgate-") + QString::fromLatin1(hash.left(8).toHex());
}

QString Channel(const QString &runtimeFolder, const QString &name) {
  return QString::fromStdU16String(
      ChannelAddress(runtimeFolder.toStdU16String(), name.toStdU16String()));
}

} // namespace

TKvInstancePlaces InstancePlaces(const QString &dataFolder, const QString &runtimeFolder) {
  const QString name = NameFor(dataFolder);
  return {runtimeFolder + u'/' + name + QStringLiteral(".lock"), Channel(runtimeFolder, name),
          Channel(runtimeFolder, name + QStringLiteral("-browser"))};
}

TKvInstancePlaces InstancePlaces(const IKvEnvironment &env) {
  return InstancePlaces(QString::fromStdU16String(GetDataFolder(env)),
                        QString::fromStdU16String(UserRuntimeFolder(env)));
}
