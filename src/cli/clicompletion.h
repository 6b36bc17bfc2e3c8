#pragma once

#include <QByteArray>

// Shell completion scripts for purlox98-cli, made from its option table at
// build time so they never miss an option.
namespace clicompletion {

QByteArray bash();
QByteArray zsh();
QByteArray fish();

} // namespace clicompletion
