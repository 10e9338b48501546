// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HostNames.h"

#include <QString>
#include <QUrl>

std::optional<std::string> HostToAscii(std::u16string_view host) {
  // Nontransitional, as browsers map names now: "straße.example" keeps its "ß".
  const QByteArray ascii = QUrl::toAce(QString::fromUtf16(host.data(), qsizetype(host.size())));
  if (ascii.isEmpty())
    return std::nullopt;
  return ascii.toLower().toStdString();
}
