#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target (tests/fuzz/corpus/<target>/). The record and
route-argument seeds are, for each record type, the object of the local back end's canned
answers that shares the most keys with what the type reads; the others are written out
below. Run from the repository's root after a target's input changes; regression inputs of
findings are kept beside these as they were found (this script leaves them alone)."""
import glob, io, json, os, re, subprocess, zipfile

def objects(value, out):
    if isinstance(value, dict):
        out.append(value)
        for v in value.values(): objects(v, out)
    elif isinstance(value, list):
        for v in value: objects(v, out)

canned = []
for path in sorted(glob.glob('tests/backend/data/**/*.json', recursive=True)):
    try:
        objects(json.load(open(path, encoding='utf-8')), canned)
    except ValueError:
        pass

sources = {}
for path in glob.glob('app/state/*.cpp') + glob.glob('app/state/*.h'):
    sources[path] = open(path, encoding='utf-8').read()

def macro_fields(text):
    fields = {}
    for m in re.finditer(r'#define (\w+)\(X\)((?:.*\\\n)*.*)', text):
        fields[m.group(1)] = set(re.findall(r'X\((\w+)', m.group(2)))
    return fields

def struct_fields(type_name):
    # The member names of the record's declaration: they are the keys the back end sends.
    keys = set()
    for text in sources.values():
        for m in re.finditer(r'struct %s\b[^;{]*\{(.*?)\n\};' % re.escape(type_name), text, re.S):
            for line in m.group(1).split('\n'):
                code = line.split('//')[0]
                if '(' in code or 'static' in code: continue
                keys |= set(re.findall(r'\b([a-z_][A-Za-z0-9_]*)\s*(?:=[^;,]*|\{[^}]*\})?\s*[;,]', code))
    return keys

def keys_read(type_name):
    keys = struct_fields(type_name)
    for text in sources.values():
        for m in re.finditer(r'\b%s::fromJson\(const QJsonObject& o\)[^{]*\{(.*?)\n\}' % re.escape(type_name), text, re.S):
            keys |= set(re.findall(r'"([A-Za-z_][A-Za-z0-9_]*)"', m.group(1)))
            for name, fields in macro_fields(text).items():
                if name in m.group(1): keys |= fields
    return keys

def best_object(keys):
    # The most keys in common, then the shortest text: seeds stay small.
    best, score = {}, (0, 0)
    for o in canned:
        s = (len(keys & set(o)), -len(json.dumps(o, ensure_ascii=False)))
        if s[0] and s > score: best, score = o, s
    return best

def table(path, start):
    text = open(path, encoding='utf-8').read()
    body = text[text.index(start):]
    body = body[:body.index('};')]
    return re.findall(r'(?:READ(?:_BACK)?\((\w+)\)|readRenew<(\w+)>)', body)

def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f: f.write(data)

for i, (a, b) in enumerate(table('tests/fuzz/fuzz_records.cpp', 'kRecordReaders[]')):
    t = a or b
    o = best_object(keys_read(t))
    write('tests/fuzz/corpus/fuzz_records', '%02d-%s.json' % (i, t),
          bytes([i]) + json.dumps(o, ensure_ascii=False, separators=(',', ':')).encode())

for i, (a, b) in enumerate(table('tests/fuzz/fuzz_route_args.cpp', 'kRenewReaders[]')):
    t = a or b
    text = json.dumps(best_object(keys_read(t)), ensure_ascii=False, separators=(',', ':')).encode()[:200]
    # renew_data (key 0) as JSON text (kind 0), then an id (key 2) as a whole number (kind 1).
    write('tests/fuzz/corpus/fuzz_route_args', '%02d-%s' % (i, t),
          bytes([i, 0, 0, len(text)]) + text + bytes([2, 1, 2]) + b'42')


def j(o):
    return json.dumps(o, ensure_ascii=False, separators=(',', ':')).encode()

def pieces(b):
    # Pieces of at most 60 bytes, each led by its length (fuzz::Input::piece(64)).
    b = b if isinstance(b, bytes) else b.encode()
    return b''.join(bytes([len(b[i:i + 60])]) + b[i:i + 60] for i in range(0, len(b), 60))

def hexenc(plain, key=b'0123456789abcdef'):
    return subprocess.run(['openssl', 'enc', '-aes-128-ecb', '-K', key.hex()], input=plain,
                          capture_output=True, check=True).stdout.hex().upper()

def seeds(target, entries):
    for name, data in entries.items():
        write('tests/fuzz/corpus/' + target, name, data if isinstance(data, bytes) else data.encode())

# Mode byte, server-time piece, body.
seeds('fuzz_envelope', {
    'plain-ok': b'\x00\x0a1700000000' + j({"code": 10000, "msg": "ok", "data": {"list": [{"id": 1, "title": "作品"}], "total": 1}}),
    'plain-login': b'\x00\x00' + j({"code": 11002, "msg": "请先登录", "data": None}),
    'plain-expired': b'\x00\x00' + j({"code": 10006, "msg": "登录已过期"}),
    'plain-code-text': b'\x00\x00' + j({"code": "10000", "msg": "ok"}),
    'plain-not-json': b'\x00\x03abc<html>502 Bad Gateway</html>',
    'deciphered-map': b'\x01\x00' + j({"user": {"id": "u1", "name": "创作者"}, "credits": "520"}),
    'deciphered-list': b'\x01\x00' + j([1, "two", {"3": None}]),
    'deciphered-not-json': b'\x01\x00{"cut',
    'hex-valid': b'\x02\x00' + hexenc(j({"a": 1})).encode(),
    'hex-odd': b'\x02\x00ABC',
    'hex-bad-padding': b'\x02\x0000112233445566778899AABBCCDDEEFF',
})

# Flags (1 event stream, 2 enciphered, 4 end, 8 cancel), pieces.
final = j({"code": 10000, "msg": "ok", "data": {"answer": "你好，世界🙂"}})
smile = '你好🙂'.encode()
seeds('fuzz_stream', {
    'event-stream': b'\x05' + pieces('\n 你好，') + pieces('世界🙂[DO') + pieces(b'NE]' + final),
    'event-utf8-split': b'\x05' + b''.join(bytes([len(p)]) + p for p in (smile[:1], smile[1:4], smile[4:8], smile[8:] + b'[DONE]')) + pieces(j({"code": 10000, "msg": "ok", "data": {}})),
    'event-enciphered': b'\x07' + pieces('hi[DONE]') + pieces(j({"code": 10000, "msg": "ok", "data": hexenc(j({"answer": "hi"}))})),
    'event-login-code': b'\x05' + pieces('[DONE]') + pieces(j({"code": 11002, "msg": "请先登录", "data": None})),
    'event-no-final': b'\x05' + pieces('半句话'),
    'event-cut-off': b'\x01' + pieces(b'\xe5\x8d\x8a\xe5\x8f\xa5\xe4\xbd'),
    'event-cancelled': b'\x0d' + pieces('答'),
    'plain-typed': b'\x04' + pieces(j({"code": 10000, "msg": "ok", "data": {"answer": "慢慢打出来", "answer_type": "text"}})),
    'plain-picture': b'\x04' + pieces(j({"code": 10000, "msg": "ok", "data": {"answer": "u", "answer_type": "image"}})),
    'plain-typed-cancelled': b'\x0c' + pieces(j({"code": 10000, "msg": "ok", "data": {"answer": "停"}})),
    'malformed-utf8': b'\x05' + pieces(b'ok\xff\xfe') + pieces(b'\xed\xa0\x80') + pieces(b'\xf4\x90\x80\x80'),
})

# Language byte (past the list: none), the answer's text.
seeds('fuzz_markdown', {
    'table': b'\xff' + '| 名称 | 值 |\n|---|:-:|\n| a | **1** |\n| b | `2` |\n'.encode(),
    'code-cpp': b'\xff' + '说明：\n\n```cpp\n// 注释\nint main() { return "x"[0] + 0x1F; }\n```\n'.encode(),
    'code-first-language': b'\x00def f(x):\n    """doc"""\n    return x * 2  # twice\n',
    'lists-links': b'\xff' + '- [x] 完成\n- [ ] 未完成\n  1. 子项\n\n[链接](https://example.com) <b>html</b> ~~删~~ https://a.b/c\n\n> 引用[^1]\n\n[^1]: 脚注\n'.encode(),
    'entities': b'\xff&amp; &lt;tag&gt; &#x1F642; &nbsp; &copy;\n\n***\n\n# h1\n## h2\n',
    'unclosed': b'\xff```js\nconst s = "unterminated\n/* open comment\n',
})

# Even: ffprobe's JSON; odd: ffmpeg's progress in pieces.
probe = {"streams": [{"index": 0, "codec_type": "video", "codec_name": "h264", "width": 1920, "height": 1080,
                      "r_frame_rate": "30000/1001", "bit_rate": "4000000", "duration": "12.5",
                      "side_data_list": [{"side_data_type": "Display Matrix", "rotation": -90}]},
                     {"index": 1, "codec_type": "audio", "bit_rate": "128k", "r_frame_rate": "0/0"}]}
seeds('fuzz_media_output', {
    'probe-rotated': b'\x00' + j(probe),
    'probe-odd-values': b'\x00' + j({"streams": [{"codec_type": "video", "width": -2, "height": "720", "r_frame_rate": "25/0", "bit_rate": "2m"}]}),
    'probe-empty': b'\x00{}',
    'progress': b'\x01' + pieces(b'frame=10\nfps=0.0\nout_time_ms=400000\nout_time=00:00:00.400000\nprogress=continue\nframe=30\nout_time_ms=1200000\nprogress=end\n'),
    'progress-odd': b'\x01' + pieces(b'out_time_ms=N/A\nspeed=a=b\n=\nprogress=\xe4\xbd\n'),
})

def zipped(entries, method=zipfile.ZIP_DEFLATED):
    b = io.BytesIO()
    with zipfile.ZipFile(b, 'w', method) as z:
        for name, data in entries:
            z.writestr(name, data)
    return b.getvalue()

# Even: the archive; odd: rows, cols, width, height, scale, then the mask.
seeds('fuzz_model_archive', {
    'zip-plain': b'\x00' + zipped([('encoder.onnx', b'enc' * 20), ('decoder.onnx', b'dec' * 20)]),
    'zip-hostile-names': b'\x00' + zipped([('../escape.onnx', b'x'), ('/abs.onnx', b'y'), ('sub/inner.onnx', b'z'),
                                           ('dir/', b''), ('ok.onnx', b'ok')], zipfile.ZIP_STORED),
    'not-zip': b'\x00PK\x03\x04garbage',
    'mask-blob': b'\x01' + bytes([4, 4, 20, 14, 32]) + bytes([0, 0, 0, 0, 0, 0, 0, 150, 200, 200, 0, 0, 0, 200, 255, 255,
                                                               100, 0, 0, 200, 255, 255, 100, 0, 0, 0, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0]),
    'mask-full': b'\x01' + bytes([0, 0, 60, 60, 8]) + bytes([255] * 4),
})

# Even: the history file as found (history-v5 is one the studio wrote, kept as it is);
# odd: a fresh history whose answer row is overwritten column by column (kind byte, piece).
import sqlite3, tempfile
base = open('tests/fuzz/corpus/fuzz_chat_db/history-v5', 'rb').read()[1:]

def altered(statements):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, 'h.db')
        open(path, 'wb').write(base)
        db = sqlite3.connect(path)
        for sql in statements:
            db.execute(sql)
        db.commit()
        db.close()
        return open(path, 'rb').read()

def column(kind, text):
    b = text.encode() if isinstance(text, str) else text
    return bytes([kind, len(b)]) + b

seeds('fuzz_chat_db', {
    'cut-short': b'\x00' + base[:700],
    'header-only': b'\x00' + base[:100],
    'garbage-header': b'\x00' + b'SQLite format 2\x00' + base[16:],
    'not-a-database': b'\x00' + '这不是数据库'.encode() * 20,
    'empty-file': b'\x00',
    'unknown-version': b'\x00' + altered(['PRAGMA user_version = 99']),
    'version-without-tables': b'\x00' + altered(['DROP TABLE chat_message_detail', 'DROP TABLE chat_message']),
    'foreign-schema': b'\x00' + altered(['DROP TABLE chat_message_detail', 'CREATE TABLE chat_message_detail (x)']),
    'old-version': b'\x00' + altered(['PRAGMA user_version = 1']),
    'odd-rows': b'\x01' + column(0, 'r2') + column(0, '答') + column(0, 'image') + column(0, '[1,{"a":2},"x"]') +
                column(0, '[{"title":"t","url":5}]') + column(0, '{"model_id":[],"name":1}') + column(1, '-9') +
                column(2, '') + column(1, '1'),
    'odd-not-json': b'\x01' + column(2, '') + column(1, '7') + column(0, '') + column(0, '{"cut') +
                    column(0, 'null') + column(0, '"text"') + column(0, 'soon') + column(1, '99999999999999999999') +
                    column(1, '0'),
})
