// SPDX-License-Identifier: MIT
#include "tools/vdes/command_line/completion.h"

#include "des/cipher.h"
#include "tools/vdes/formats/openssl_passphrase.h"

namespace Vdes {

namespace {

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text.append(text.empty() ? "" : " ").append(word);
    return text;
}

// The names an option is typed by: "-i", "--in".
std::vector<std::string> NamesOf(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
    return names;
}

// The case of one command: its options, the kind of value each takes, and what a word that is no
// option stands for (FILE... or help's COMMAND).
std::string CommandCase(const CLI::App& command) {
    std::vector<std::string> options;
    std::string values;
    std::string rest = "NONE";
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_positional()) {
            rest = option->get_type_name() == "COMMAND" ? "COMMAND" : "FILE";
            continue;
        }
        const std::vector<std::string> names = NamesOf(*option);
        options.insert(options.end(), names.begin(), names.end());
        if (option->get_type_size() == 0 || option->get_type_name().empty()) continue;  // a flag
        std::string pattern;
        for (const std::string& name : names) pattern.append(pattern.empty() ? "" : "|").append(name);
        values.append("        ").append(pattern).append(") kind=").append(option->get_type_name()).append(" ;;\n");
    }
    std::string text = "    " + command.get_name() + ")\n";
    text.append("        options='").append(Joined(options)).append("'\n");
    text.append("        case $prev in\n").append(values).append("        esac\n");
    text.append("        rest=").append(rest).append("\n        ;;\n");
    return text;
}

}  // namespace

std::vector<std::string> ValueWords(const std::string& type_name) {
    std::vector<std::string> words;
    if (type_name == "CIPHER")
        for (const auto algorithm : {Des::Algorithm::Des, Des::Algorithm::DesEde, Des::Algorithm::DesEde3})
            words.emplace_back(Des::Name(algorithm));
    if (type_name == "MODE")
        for (const auto mode : {Des::Mode::Cbc, Des::Mode::Ecb, Des::Mode::Cfb64, Des::Mode::Cfb8, Des::Mode::Ofb, Des::Mode::Ofb8})
            words.emplace_back(Des::Name(mode));
    if (type_name == "SCHEME")
        for (const auto padding : {Des::Padding::Pkcs7, Des::Padding::None, Des::Padding::Zero, Des::Padding::X923,
                                   Des::Padding::Iso7816, Des::Padding::Iso10126, Des::Padding::Mcrypt,
                                   Des::Padding::Space})
            words.emplace_back(Des::Name(padding));
    if (type_name == "MD")
        for (const auto digest : {Digest::Md5, Digest::Sha1, Digest::Sha256, Digest::Sha512}) words.emplace_back(DigestName(digest));
    if (type_name == "KDF") words = {"pbkdf2", "evp", "pbes1-md5", "md5", "sha256"};
    if (type_name == "ALG") words = {"cbc", "retail"};
    if (type_name == "SOURCE") words = {"env:", "file:", "fd:", "prompt"};
    return words;
}

std::string BashCompletion(const CLI::App& app) {
    std::vector<std::string> commands, top;
    std::string cases;
    for (const CLI::App* command : app.get_subcommands({})) {
        commands.push_back(command->get_name());
        cases += CommandCase(*command);
    }
    for (const CLI::Option* option : app.get_options()) {
        const std::vector<std::string> names = NamesOf(*option);
        top.insert(top.end(), names.begin(), names.end());
    }
    std::string kinds;
    for (const char* kind : {"CIPHER", "MODE", "SCHEME", "MD", "KDF", "ALG"})
        kinds += std::string("    ") + kind + ") words='" + Joined(ValueWords(kind)) + "' ;;\n";

    // The words are taken from the line up to the cursor, split at blanks only: bash's own
    // COMP_WORDS splits at ':' and '=' too. What bash replaces is the part after the last of
    // its word breaks, so the replies lose what comes before it.
    return R"(# bash completion for vdes: made by "vdes completion bash" from the tool's own options.
_vdes() {
    local line=${COMP_LINE:0:COMP_POINT} cur prev command= kind= rest= options= words= i
    local -a typed
    read -r -a typed <<<"$line"
    [[ $line == *[[:blank:]] || ${#typed[@]} -eq 0 ]] && typed+=("")
    cur=${typed[-1]}
    prev=
    (( ${#typed[@]} > 1 )) && prev=${typed[-2]}
    # The command is the first word that is no option (the options before it take no value).
    for ((i = 1; i < ${#typed[@]} - 1; i++)); do
        [[ ${typed[i]} == -* ]] && continue
        command=${typed[i]}
        break
    done
    COMPREPLY=()
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W ')" + Joined(commands) + " " + Joined(top) + R"(' -- "$cur"))
        return
    fi
    case $command in
)" + cases + R"(    *) return ;;
    esac
    if [[ -n $kind ]]; then
        _vdes_value "$kind" "$cur"
    elif [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif [[ $rest == COMMAND ]]; then
        COMPREPLY=($(compgen -W ')" + Joined(commands) + R"(' -- "$cur"))
    fi
    # FILE, IN and OUT: nothing here, so that bash completes file names itself (-o default).
}

# The replies for a value of kind $1 that begins with $2.
_vdes_value() {
    local words= i
    case $1 in
)" + kinds + R"(    SOURCE)
        case $2 in
        env:*) COMPREPLY=($(compgen -P env: -e -- "${2#env:}")) ;;
        file:*) COMPREPLY=($(compgen -P file: -f -- "${2#file:}")) ;;
        *) words='env: file: fd: prompt' ;;
        esac
        ;;
    COMMAND) words=')" + Joined(commands) + R"(' ;;
    esac
    [[ -n $words ]] && COMPREPLY=($(compgen -W "$words" -- "$2"))
    # bash replaces only what follows its last word break (':' usually) in the word.
    if [[ $2 == *:* && $COMP_WORDBREAKS == *:* ]]; then
        local typed_part=${2%"${2##*:}"}
        for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]#"$typed_part"}; done
    fi
    # A source that is complete as typed takes no blank after it.
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *: ]] && compopt -o nospace 2>/dev/null
    return 0
}

complete -o bashdefault -o default -F _vdes vdes
)";
}

}  // namespace Vdes
