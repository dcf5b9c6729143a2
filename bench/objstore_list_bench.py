"""Times Tolvo's bucket listing and downloads against botocore's S3 client, both
signing with Signature Version 4, on one S3 fake on 127.0.0.1 (tests/fakes/bucket_fake.py,
which checks every signature).

The bucket holds N objects (default 20000) under one prefix, listed in pages of 1000.
Tolvo lists the prefix once (`nodes("/*")` after the open's probe) and then reads the
values of the first 500 objects; botocore runs its ListObjectsV2 paginator over the
same prefix and GETs the same 500 objects. The fake serves both alike, so the ratio
shows what each client adds per page and per request.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/objstore_list_bench.py [N]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import os
import pathlib
import sys
import tempfile
import time

import _tolvo

try:
    import botocore.session
    from botocore.config import Config
except ImportError:
    sys.exit("botocore is not installed (apt-get install python3-botocore)")

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "fakes"))
import storage_fakes  # noqa: E402

KEY_ID, SECRET = "AKIDBENCH", "bench/secret"
DOWNLOADS = 500


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 20000
    objects = {"big/k%06d.json" % i: '{"n": %d, "pad": "%s"}' % (i, "x" * 200) for i in range(count)}
    spec = {"token": None, "aws_keys": {KEY_ID: SECRET}, "page_size": 1000, "buckets": {"bench": objects}}
    os.environ["no_proxy"] = "127.0.0.1"
    os.environ["AWS_ACCESS_KEY_ID"], os.environ["AWS_SECRET_ACCESS_KEY"] = KEY_ID, SECRET
    fake = storage_fakes.BucketFake(spec, tempfile.mkdtemp())
    try:
        doc = _tolvo.open("s3://bench/big?auth=&region=us-east-1&endpoint=" + fake.endpoint)
        start = time.perf_counter()
        names = doc.nodes("/*")
        tolvo_list = time.perf_counter() - start
        start = time.perf_counter()
        texts = [doc.value("/%s::" % name[1:]) for name in names[:DOWNLOADS]]
        tolvo_get = time.perf_counter() - start
        assert len(names) == count and texts[0].startswith('{"n": 0')

        client = botocore.session.get_session().create_client(
            "s3", endpoint_url=fake.endpoint, region_name="us-east-1", aws_access_key_id=KEY_ID,
            aws_secret_access_key=SECRET, config=Config(s3={"addressing_style": "path"}))
        start = time.perf_counter()
        keys = [item["Key"] for page in client.get_paginator("list_objects_v2").paginate(
            Bucket="bench", Prefix="big/", Delimiter="/") for item in page.get("Contents", [])]
        boto_list = time.perf_counter() - start
        start = time.perf_counter()
        bodies = [client.get_object(Bucket="bench", Key=key)["Body"].read() for key in keys[:DOWNLOADS]]
        boto_get = time.perf_counter() - start
        assert len(keys) == count, len(keys)
        assert bodies[0].startswith(b'{"n": 0')
    finally:
        fake.stop()
    print("listing %d objects (%d pages): tolvo %.3f s, botocore %.3f s, botocore/tolvo %.2f"
          % (count, (count + 999) // 1000, tolvo_list, boto_list, boto_list / tolvo_list))
    print("%d downloads: tolvo %.3f s, botocore %.3f s, botocore/tolvo %.2f"
          % (DOWNLOADS, tolvo_get, boto_get, boto_get / tolvo_get))


if __name__ == "__main__":
    main()
