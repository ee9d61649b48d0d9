# SPDX-License-Identifier: MIT
# der_content.sh, sourced by the tests that cut fields out of DER files with `openssl asn1parse`:
# der_hex FILE LINE prints, as hex, the content octets of the element that LINE of asn1parse's
# output describes, read from FILE itself. asn1parse's own rendering cannot be used for them: it
# prints an OCTET STRING whose bytes all happen to be printable (a random 8-byte salt, about one
# time in 2,000) as text, not as a hex dump.
der_hex() {
    local offset header length
    offset=$(sed 's/^ *\([0-9]*\):.*/\1/' <<<"$2")
    header=$(sed 's/.*hl= *\([0-9]*\).*/\1/' <<<"$2")
    length=$(sed 's/.*l= *\([0-9]*\) .*/\1/' <<<"$2")
    tail -c +$((offset + header + 1)) "$1" | head -c "$length" | od -An -v -tx1 | tr -d ' \n'
}
