# bash completion for fendrill-cli
_fendrill_cli()
{
    local cur prev words cword
    _init_completion -s || return

    local cmd="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            split | info | merge | verify | repair) cmd=${words[i]}; break ;;
        esac
    done

    if [[ -z $cmd ]]; then
        COMPREPLY=($(compgen -W 'split info merge verify repair --help --version' -- "$cur"))
        return
    fi

    case $prev in
        -d | --output-dir)
            _filedir -d
            return
            ;;
        -o | --output)
            _filedir
            return
            ;;
        --name | -r | --recovery)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        case $cmd in
            split) COMPREPLY=($(compgen -W '--batch --quiet --no-checksum -r --recovery= -d --output-dir= --name --help' -- "$cur")) ;;
            merge) COMPREPLY=($(compgen -W '--yes --quiet -o --output= --help' -- "$cur")) ;;
            *) COMPREPLY=($(compgen -W '--help' -- "$cur")) ;;
        esac
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi

    case $cmd in
        split) _filedir ;;
        # Only a set's first piece starts info, merge and verify.
        info | merge | verify | repair) _filedir 001 ;;
    esac
} &&
    complete -F _fendrill_cli fendrill-cli
