"""One session of Python's ftplib against the server under test.

usage: ftplib_client.py plain|tls pasv|port PORT USER PASSWORD UPLOAD_FILE UPLOAD_NAME DOWNLOAD_NAME OUT_FILE
Uploads UPLOAD_FILE as UPLOAD_NAME, downloads DOWNLOAD_NAME into OUT_FILE, prints the replies.
"""
import ftplib
import ssl
import sys

mode, channel, port, user, password, upload, upload_name, download_name, out = sys.argv[1:10]
if mode == "tls":
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    ftp = ftplib.FTP_TLS(context=context, timeout=30)
else:
    ftp = ftplib.FTP(timeout=30)
ftp.connect("127.0.0.1", int(port))
ftp.login(user, password)
if mode == "tls":
    ftp.prot_p()
ftp.set_pasv(channel == "pasv")
with open(upload, "rb") as f:
    print(ftp.storbinary("STOR " + upload_name, f))
with open(out, "wb") as f:
    print(ftp.retrbinary("RETR " + download_name, f.write))
print(ftp.quit())
