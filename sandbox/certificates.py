"""A throwaway certificate authority and server certificate for 127.0.0.1
and localhost. RSA keys: Windows' TLS under Wine refuses some ECDSA chains."""

import datetime
import ipaddress
import os

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID


def _name(common_name):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common_name)])


def _pem_key(key):
    return key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                             serialization.NoEncryption())


def make_authority_and_server(directory, label):
    """Writes <label>-ca.pem, <label>-server.pem and <label>-server.key into
    directory and returns their paths (ca, cert, key)."""
    now = datetime.datetime.now(datetime.timezone.utc)
    validity = (now - datetime.timedelta(minutes=5), now + datetime.timedelta(days=2))

    ca_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    ca_cert = (x509.CertificateBuilder()
               .subject_name(_name(f"invoice-report sandbox {label} CA"))
               .issuer_name(_name(f"invoice-report sandbox {label} CA"))
               .public_key(ca_key.public_key())
               .serial_number(x509.random_serial_number())
               .not_valid_before(validity[0]).not_valid_after(validity[1])
               .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
               .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False),
                              critical=True)
               .sign(ca_key, hashes.SHA256()))

    server_key = rsa.generate_private_key(public_exponent=65537, key_size=2048)
    server_cert = (x509.CertificateBuilder()
                   .subject_name(_name("127.0.0.1"))
                   .issuer_name(ca_cert.subject)
                   .public_key(server_key.public_key())
                   .serial_number(x509.random_serial_number())
                   .not_valid_before(validity[0]).not_valid_after(validity[1])
                   .add_extension(x509.SubjectAlternativeName([
                       x509.IPAddress(ipaddress.ip_address("127.0.0.1")), x509.DNSName("localhost")]),
                       critical=False)
                   .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]),
                                  critical=False)
                   .sign(ca_key, hashes.SHA256()))

    paths = tuple(os.path.join(directory, f"{label}-{suffix}")
                  for suffix in ("ca.pem", "server.pem", "server.key"))
    contents = (ca_cert.public_bytes(serialization.Encoding.PEM),
                server_cert.public_bytes(serialization.Encoding.PEM),
                _pem_key(server_key))
    for path, content in zip(paths, contents):
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "wb") as out:
            out.write(content)
    os.chmod(paths[0], 0o644)
    return paths


def authority_and_server(directory, label):
    """The files make_authority_and_server wrote into directory earlier, or
    new ones: the tests make them once for a whole run, since every case
    starts a sandbox of its own."""
    paths = tuple(os.path.join(directory, f"{label}-{suffix}")
                  for suffix in ("ca.pem", "server.pem", "server.key"))
    if all(os.path.exists(path) for path in paths):
        return paths
    return make_authority_and_server(directory, label)


if __name__ == "__main__":
    import sys
    os.makedirs(sys.argv[1], exist_ok=True)
    for kind in ("trusted", "untrusted"):
        make_authority_and_server(sys.argv[1], kind)
