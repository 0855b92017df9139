# bash completion for vantorel-cli. The words come from the program itself
# (`vantorel-cli --complete WORDS...`), so every command, option, preset key and choice it knows
# is offered without this file changing; a line ":files" asks for file names as well.
_vantorel_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local line words=() files=
    while IFS= read -r line; do
        if [[ $line == ":files" ]]; then
            files=1
        else
            words+=("$line")
        fi
    done < <("${COMP_WORDS[0]}" --complete "${COMP_WORDS[@]:1:COMP_CWORD}" 2>/dev/null)

    COMPREPLY=()
    local word
    for word in "${words[@]}"; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$word")
    done
    if [[ -n $files ]]; then
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        COMPREPLY+=($(compgen -f -- "$cur"))
    fi
}
complete -F _vantorel_cli vantorel-cli
