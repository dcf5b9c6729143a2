"""Checking a request's AWS Signature Version 4 with botocore's own signer, for the loopback
fakes of AWS services: the signature is computed again over exactly the headers the request
says it signed, with the secret key the fake knows for its access key id."""
import datetime
import hashlib
import hmac

import botocore.auth
import botocore.awsrequest
import botocore.credentials


def sigv4_refusal(method, host, path, headers, body, service, keys):
    """None when the request is signed for the service by one of the keys (id -> secret or
    (secret, token)) and its signature verifies; else why not."""
    authorization = headers.get("Authorization")
    if authorization is None:
        return "the request is not signed"
    algorithm, _, fields = authorization.partition(" ")
    parts = dict(p.strip().split("=", 1) for p in fields.split(","))
    key_id, date, region, scope_service, terminal = parts["Credential"].split("/")
    if algorithm != "AWS4-HMAC-SHA256" or key_id not in keys or terminal != "aws4_request":
        return "unknown key or algorithm"
    if scope_service != service:
        return "signed for the service %s" % scope_service
    secret, token = keys[key_id] if isinstance(keys[key_id], tuple) else (keys[key_id], None)
    if headers.get("x-amz-security-token") != token:
        return "the session token does not match"
    names = parts["SignedHeaders"].split(";")
    if "host" not in names or "x-amz-date" not in names:
        return "host and x-amz-date must be signed"
    if headers.get("x-amz-content-sha256", hashlib.sha256(body).hexdigest()) != hashlib.sha256(body).hexdigest():
        return "the payload hash is not that of the body"
    stamp = headers.get("x-amz-date", "")
    when = datetime.datetime.strptime(stamp, "%Y%m%dT%H%M%SZ").replace(tzinfo=datetime.timezone.utc)
    if abs((datetime.datetime.now(datetime.timezone.utc) - when).total_seconds()) > 300:
        return "the request time is more than 5 minutes off"
    request = botocore.awsrequest.AWSRequest(
        method=method, url="http://%s%s" % (host, path), data=body,
        headers={name: headers.get(name, "") for name in names if name != "host"})
    request.context["timestamp"] = stamp
    auth = botocore.auth.SigV4Auth(botocore.credentials.Credentials(key_id, secret, token), service, region)
    if auth.signed_headers(auth.headers_to_sign(request)) != parts["SignedHeaders"]:
        return "the signed headers are not those sent"
    expected = auth.signature(auth.string_to_sign(request, auth.canonical_request(request)), request)
    if not hmac.compare_digest(expected, parts["Signature"]):
        return "the signature does not match"
    return None
