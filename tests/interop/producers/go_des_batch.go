// SPDX-License-Identifier: MIT
// Go's crypto/des as a producer: jobs on standard input, one a line as space-separated
// name=value fields (bytes in hex, - for none); one result a line, "ok HEX" or "error MESSAGE".
// Go has no padding and no ECB mode: PKCS#7 and the block loop are the few lines below.
//
//	go run go_des_batch.go < jobs
package main

import (
	"bufio"
	"crypto/cipher"
	"crypto/des"
	"encoding/hex"
	"errors"
	"fmt"
	"os"
	"strings"
)

func field(job map[string]string, name string) []byte {
	value := job[name]
	if value == "-" || value == "" {
		return nil
	}
	decoded, err := hex.DecodeString(value)
	if err != nil {
		panic(err)
	}
	return decoded
}

func pad(data []byte) []byte {
	count := des.BlockSize - len(data)%des.BlockSize
	for i := 0; i < count; i++ {
		data = append(data, byte(count))
	}
	return data
}

func unpad(data []byte) ([]byte, error) {
	if len(data) == 0 || len(data)%des.BlockSize != 0 {
		return nil, errors.New("not a whole number of blocks")
	}
	count := int(data[len(data)-1])
	if count == 0 || count > des.BlockSize {
		return nil, errors.New("bad padding")
	}
	for _, b := range data[len(data)-count:] {
		if int(b) != count {
			return nil, errors.New("bad padding")
		}
	}
	return data[:len(data)-count], nil
}

func run(job map[string]string) ([]byte, error) {
	key, iv, data := field(job, "key"), field(job, "iv"), field(job, "data")
	var block cipher.Block
	var err error
	if job["cipher"] == "des" {
		block, err = des.NewCipher(key)
	} else {
		block, err = des.NewTripleDESCipher(key)
	}
	if err != nil {
		return nil, err
	}
	encrypt := job["op"] == "enc"
	if encrypt && job["padding"] == "pkcs7" {
		data = pad(data)
	}
	out := make([]byte, len(data))
	switch job["mode"] {
	case "ecb", "cbc":
		if len(data)%des.BlockSize != 0 {
			return nil, errors.New("not a whole number of blocks")
		}
		if job["mode"] == "cbc" && encrypt {
			cipher.NewCBCEncrypter(block, iv).CryptBlocks(out, data)
		} else if job["mode"] == "cbc" {
			cipher.NewCBCDecrypter(block, iv).CryptBlocks(out, data)
		} else {
			for i := 0; i < len(data); i += des.BlockSize {
				if encrypt {
					block.Encrypt(out[i:], data[i:])
				} else {
					block.Decrypt(out[i:], data[i:])
				}
			}
		}
	case "cfb": // Go's CFB feeds back whole blocks: CFB-64
		if encrypt {
			cipher.NewCFBEncrypter(block, iv).XORKeyStream(out, data)
		} else {
			cipher.NewCFBDecrypter(block, iv).XORKeyStream(out, data)
		}
	case "ofb":
		cipher.NewOFB(block, iv).XORKeyStream(out, data)
	default:
		return nil, fmt.Errorf("no such mode: %s", job["mode"])
	}
	if !encrypt && job["padding"] == "pkcs7" {
		return unpad(out)
	}
	return out, nil
}

func main() {
	in := bufio.NewScanner(os.Stdin)
	in.Buffer(make([]byte, 1<<20), 1<<26)
	out := bufio.NewWriter(os.Stdout)
	defer out.Flush()
	for in.Scan() {
		job := map[string]string{}
		for _, f := range strings.Fields(in.Text()) {
			name, value, _ := strings.Cut(f, "=")
			job[name] = value
		}
		result, err := run(job)
		if err != nil {
			fmt.Fprintf(out, "error %v\n", err)
		} else if len(result) == 0 {
			fmt.Fprintln(out, "ok -")
		} else {
			fmt.Fprintf(out, "ok %x\n", result)
		}
	}
}
