# bash completion for tovanix-cli
_tovanix_cli() {
    local cur prev words cword
    _init_completion || return

    local commands="search login get-network set-network batch-network check report journal undo strings doctor"
    local device="--mac --at --user --password-stdin --seconds --brand --adapter --verbose --help"
    local command="" word
    for word in "${words[@]:1:cword-1}"; do
        case $word in
            search | login | get-network | set-network | batch-network | check | report | journal | undo | strings | doctor)
                command=$word
                break
                ;;
        esac
    done

    # Options that take a value: no completion of words from the list below.
    if [[ $prev == --plan || $prev == --out ]]; then
        _filedir
        return
    fi
    case $prev in
        --adapter)
            mapfile -t COMPREPLY < <(compgen -W "$(ls /sys/class/net 2>/dev/null)" -- "$cur")
            return
            ;;
        --seconds | --brand | --mac | --at | --user | --ip | --mask | --gateway | --dns1 | --dns2 | --range | --since | --title | --entry)
            return
            ;;
        --lang)
            mapfile -t COMPREPLY < <(compgen -W "9 1028 17 7 19 2070 1036 16 21 10 2052 30 25" -- "$cur")
            return
            ;;
    esac

    local options
    case $command in
        "") options="$commands --help --version" ;;
        search) options="--seconds --brand --adapter --json --verbose --help" ;;
        login) options="$device" ;;
        get-network) options="$device --json" ;;
        set-network) options="$device --dhcp --static --ip --mask --gateway --dns1 --dns2" ;;
        batch-network) options="--user --password-stdin --plan --range --mask --gateway --dns1 --dns2 --all --foreign --mac --dry-run --json --seconds --brand --adapter --verbose --help" ;;
        check) options="--plan --json --seconds --brand --adapter --verbose --help" ;;
        report) options="--out --plan --since --title --lang --seconds --brand --adapter --help" ;;
        journal) options="--since --mac --json --help" ;;
        undo) options="--entry --user --password-stdin --mask --gateway --force --json --seconds --brand --adapter --verbose --help" ;;
        strings) options="--lang --json --help" ;;
        doctor) options="--json --help" ;;
    esac
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
} && complete -F _tovanix_cli tovanix-cli
