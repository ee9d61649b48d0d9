// SPDX-License-Identifier: MIT
// Java's JCE as a producer: reads jobs from standard input, one a line as space-separated
// name=value fields (bytes in hex, - for none), and writes one result a line: "ok HEX" or
// "error MESSAGE". One JVM runs the whole table. With the argument BC the ciphers are Bouncy
// Castle's provider's (its jar on the class path), which has more paddings than the JDK's.
//   java JceBatch.java < jobs
//   java -cp bcprov.jar JceBatch.java BC < jobs
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.security.Provider;
import java.security.Security;
import java.util.HashMap;
import java.util.HexFormat;
import java.util.Map;
import javax.crypto.Cipher;
import javax.crypto.SecretKey;
import javax.crypto.SecretKeyFactory;
import javax.crypto.spec.DESKeySpec;
import javax.crypto.spec.DESedeKeySpec;
import javax.crypto.spec.IvParameterSpec;
import javax.crypto.spec.PBEKeySpec;
import javax.crypto.spec.PBEParameterSpec;
import javax.crypto.spec.SecretKeySpec;

public class JceBatch {
    private static final HexFormat HEX = HexFormat.of();
    private static Provider provider;  // null: the JDK's

    private static byte[] bytes(Map<String, String> job, String field) {
        String value = job.getOrDefault(field, "-");
        return value.equals("-") ? new byte[0] : HEX.parseHex(value);
    }

    private static String transformation(Map<String, String> job) {
        String algorithm = job.get("cipher").equals("des") ? "DES" : "DESede";
        String mode = job.get("mode").toUpperCase();  // ECB, CBC, CFB, CFB8, OFB, OFB8
        String padding = switch (job.get("padding")) {
            case "pkcs7" -> "PKCS5Padding";
            case "iso10126" -> provider == null ? "ISO10126Padding" : "ISO10126-2Padding";
            case "x923" -> "X923Padding";  // Bouncy Castle's
            case "iso7816" -> "ISO7816-4Padding";
            case "zero" -> "ZeroBytePadding";
            case "none" -> "NoPadding";
            default -> throw new IllegalArgumentException("no such padding: " + job.get("padding"));
        };
        return algorithm + "/" + mode + "/" + padding;
    }

    private static byte[] run(Map<String, String> job) throws Exception {
        int direction = job.get("op").equals("enc") ? Cipher.ENCRYPT_MODE : Cipher.DECRYPT_MODE;
        byte[] data = bytes(job, "data");
        String keying = job.get("keying");
        String algorithm = job.get("cipher").equals("des") ? "DES" : "DESede";
        if (keying.equals("pbes1-md5")) {
            SecretKey key = SecretKeyFactory.getInstance("PBEWithMD5AndDES").generateSecret(
                new PBEKeySpec(new String(bytes(job, "pass"), StandardCharsets.US_ASCII).toCharArray()));
            Cipher cipher = Cipher.getInstance("PBEWithMD5AndDES");
            cipher.init(direction, key, new PBEParameterSpec(bytes(job, "salt"), Integer.parseInt(job.get("iter"))));
            return cipher.doFinal(data);
        }
        SecretKey key;
        if (keying.equals("text")) {  // a text key as Java users give it: DESKeySpec takes its first bytes
            byte[] text = bytes(job, "text");
            key = SecretKeyFactory.getInstance(algorithm).generateSecret(
                algorithm.equals("DES") ? new DESKeySpec(text) : new DESedeKeySpec(text));
        } else {
            key = new SecretKeySpec(bytes(job, "key"), algorithm);
        }
        Cipher cipher = provider == null ? Cipher.getInstance(transformation(job))
                                         : Cipher.getInstance(transformation(job), provider);
        if (keying.equals("ivprefix")) {  // as Java programs store it: the IV the provider drew, then the ciphertext
            if (direction == Cipher.ENCRYPT_MODE) {
                cipher.init(direction, key);
                byte[] iv = cipher.getIV();
                byte[] body = cipher.doFinal(data);
                byte[] out = new byte[iv.length + body.length];
                System.arraycopy(iv, 0, out, 0, iv.length);
                System.arraycopy(body, 0, out, iv.length, body.length);
                return out;
            }
            cipher.init(direction, key, new IvParameterSpec(data, 0, 8));
            return cipher.doFinal(data, 8, data.length - 8);
        }
        if (job.get("mode").equals("ecb")) {
            cipher.init(direction, key);
        } else {
            cipher.init(direction, key, new IvParameterSpec(bytes(job, "iv")));
        }
        return cipher.doFinal(data);
    }

    public static void main(String[] args) throws Exception {
        if (args.length > 0 && args[0].equals("BC")) {  // by name: the JDK alone compiles this file
            provider = (Provider) Class.forName("org.bouncycastle.jce.provider.BouncyCastleProvider")
                           .getDeclaredConstructor().newInstance();
            Security.addProvider(provider);
        }
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in, StandardCharsets.US_ASCII));
        StringBuilder out = new StringBuilder();
        for (String line = in.readLine(); line != null; line = in.readLine()) {
            Map<String, String> job = new HashMap<>();
            for (String field : line.trim().split(" ")) {
                int equals = field.indexOf('=');
                job.put(field.substring(0, equals), field.substring(equals + 1));
            }
            try {
                byte[] result = run(job);
                out.append("ok ").append(result.length == 0 ? "-" : HEX.formatHex(result)).append('\n');
            } catch (Exception error) {
                out.append("error ").append(error.toString().replace('\n', ' ')).append('\n');
            }
        }
        System.out.print(out);
    }
}
