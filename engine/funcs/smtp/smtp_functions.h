// The mail function (scope "smtp"): send(header, body[, attachments]) builds
// a MIME mail and hands it to an SMTP server in one session (HELO, MAIL FROM,
// RCPT TO, DATA, QUIT). Every check is made and the whole message built
// before connecting; a failure raises, so true means the server took the mail.
#pragma once

#include "engine/funcs/registry/func_table.h"

extern const FuncTableEntry kSmtpFunctions[];
