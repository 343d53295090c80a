#!/usr/bin/python3
# Prints the one message of a Maildir as "name<TAB>value" lines, read with
# Python's email package: the raw headers (folding removed), the decoded
# Subject, the top part's type and encoding, and per MIME part its type,
# transfer encoding, decoded file name and the hex of its decoded content.
import email
import email.header
import email.policy
import os
import sys

new = os.path.join(sys.argv[1], 'new')
names = sorted(os.listdir(new))
print('messages\t%d' % len(names))
if not names:
    sys.exit(0)
with open(os.path.join(new, names[0]), 'rb') as f:
    raw = f.read()
message = email.message_from_bytes(raw, policy=email.policy.compat32)
for name in ['From', 'To', 'Cc', 'Bcc', 'Reply-To', 'Date', 'Message-ID', 'X-Mailer', 'MIME-Version',
             'Content-Type', 'Content-Transfer-Encoding', 'X-MailFrom', 'X-RcptTo']:
    value = message.get(name)
    if value is not None:
        print('%s\t%s' % (name, ' '.join(value.split())))
subject = email.header.make_header(email.header.decode_header(message.get('Subject', '')))
print('Subject decoded\t%s' % str(subject))
parts = list(message.walk()) if message.is_multipart() else [message]
index = 0
for part in parts:
    if part.is_multipart():
        continue
    filename = part.get_filename()
    if filename is not None:
        filename = str(email.header.make_header(email.header.decode_header(filename)))
    print('part %d\t%s|%s|%s|%s' % (index, part.get_content_type(), part.get('Content-Transfer-Encoding'),
                                   filename, (part.get_payload(decode=True) or b'').hex()))
    index += 1
