// SPDX-License-Identifier: MIT
// crypto-js (Debian's libjs-cryptojs) as a producer: jobs on standard input, one a line as
// space-separated name=value fields (bytes in hex, - for none); one result a line on standard
// output, "ok HEX" or "error MESSAGE". One node process runs the whole table.
//   node crypto_js_batch.js COMPONENTS_DIR < jobs
'use strict';
const fs = require('fs');
const vm = require('vm');

const components = process.argv[2];
for (const part of ['core', 'enc-base64', 'md5', 'sha1', 'sha256', 'x64-core', 'sha512', 'hmac', 'evpkdf', 'pbkdf2',
                    'cipher-core', 'tripledes', 'mode-ecb', 'mode-cfb', 'mode-ofb', 'pad-ansix923', 'pad-iso10126',
                    'pad-iso97971', 'pad-zeropadding', 'pad-nopadding']) {
  vm.runInThisContext(fs.readFileSync(`${components}/${part}.js`, 'utf8'), {filename: part});
}
const C = CryptoJS;  // eslint-disable-line no-undef

const MODES = {ecb: C.mode.ECB, cbc: C.mode.CBC, cfb: C.mode.CFB, ofb: C.mode.OFB};
const PADDINGS = {pkcs7: C.pad.Pkcs7, x923: C.pad.AnsiX923, iso7816: C.pad.Iso97971, iso10126: C.pad.Iso10126,
                  zero: C.pad.ZeroPadding, none: C.pad.NoPadding};
const HASHERS = {md5: C.algo.MD5, sha1: C.algo.SHA1, sha256: C.algo.SHA256, sha512: C.algo.SHA512};

const words = (hex) => C.enc.Hex.parse(hex === '-' ? '' : hex);
const hexOf = (wordArray) => C.enc.Hex.stringify(wordArray) || '-';
const ascii = (hex) => Buffer.from(hex === '-' ? '' : hex, 'hex').toString('latin1');

function run(job) {
  const algorithm = job.cipher === 'des' ? C.DES : C.TripleDES;
  const keyWords = job.cipher === 'des' ? 2 : 6;
  const options = {mode: MODES[job.mode], padding: PADDINGS[job.padding]};
  const encrypt = job.op === 'enc';
  if (job.keying === 'evp-md5') {  // crypto-js's own passphrase format: openssl's Salted__, MD5
    const passphrase = ascii(job.pass);
    if (encrypt) {
      const params = algorithm.encrypt(words(job.data), passphrase, options);
      const text = params.toString();  // base64 on one line
      return job.form === 'b64-line' ? hexOf(C.enc.Latin1.parse(text)) : hexOf(C.enc.Base64.parse(text));
    }
    const text = job.form === 'b64-line' ? ascii(job.data).trim() : C.enc.Base64.stringify(words(job.data));
    return hexOf(algorithm.decrypt(text, passphrase, options));
  }
  if (job.keying.startsWith('evp-')) {  // Salted__ around EvpKDF with another digest
    const hasher = HASHERS[job.keying.slice(4)];
    let data = words(job.data);
    let salt = C.lib.WordArray.random(8);
    if (!encrypt) {
      const raw = Buffer.from(job.data, 'hex');
      if (raw.length < 16 || raw.subarray(0, 8).toString('latin1') !== 'Salted__') throw new Error('no Salted__');
      salt = C.enc.Hex.parse(raw.subarray(8, 16).toString('hex'));
      data = C.enc.Hex.parse(raw.subarray(16).toString('hex'));
    }
    const derived = C.algo.EvpKDF.create({keySize: keyWords + 2, hasher: hasher}).compute(ascii(job.pass), salt);
    const key = C.lib.WordArray.create(derived.words.slice(0, keyWords), keyWords * 4);
    const iv = C.lib.WordArray.create(derived.words.slice(keyWords, keyWords + 2), 8);
    if (encrypt) {
      const body = algorithm.encrypt(data, key, Object.assign({iv: iv}, options)).ciphertext;
      return hexOf(C.enc.Latin1.parse('Salted__').concat(salt).concat(body));
    }
    const params = C.lib.CipherParams.create({ciphertext: data});
    return hexOf(algorithm.decrypt(params, key, Object.assign({iv: iv}, options)));
  }
  // A text key as crypto-js users give it: the text's bytes, of which the cipher takes its first.
  const key = job.keying === 'key' ? words(job.key) : C.enc.Utf8.parse(ascii(job.text));
  Object.assign(options, {iv: words(job.iv)});
  if (encrypt) return hexOf(algorithm.encrypt(words(job.data), key, options).ciphertext);
  return hexOf(algorithm.decrypt(C.lib.CipherParams.create({ciphertext: words(job.data)}), key, options));
}

const out = [];
for (const line of fs.readFileSync(0, 'latin1').split('\n')) {
  if (!line.trim()) continue;
  const job = Object.fromEntries(line.trim().split(' ').map((field) => {
    const equals = field.indexOf('=');
    return [field.slice(0, equals), field.slice(equals + 1)];
  }));
  try {
    out.push(`ok ${run(job)}`);
  } catch (error) {
    out.push(`error ${String(error).replace(/\n/g, ' ')}`);
  }
}
process.stdout.write(out.join('\n') + '\n');
