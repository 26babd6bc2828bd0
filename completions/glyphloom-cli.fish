# fish completion for glyphloom-cli: its options (as its --help lists them),
# charset names, --fnt forms, installed font families and files.

function __glyphloom_cli
    set -l program (commandline -opc)[1]
    $program $argv 2>/dev/null
end

function __glyphloom_cli_options
    __glyphloom_cli --help | string match -r -a -g '(?:^|[\s,(])(--?[a-zA-Z][a-zA-Z-]*)' | sort -u
end

complete -c glyphloom-cli -f
complete -c glyphloom-cli -n 'string match -q -- "-*" (commandline -ct)' -a '(__glyphloom_cli_options)'
complete -c glyphloom-cli -l font -x -a '(__glyphloom_cli --list-fonts)'
complete -c glyphloom-cli -l font-file -r -F
complete -c glyphloom-cli -l fallback -x -a '(echo auto; __glyphloom_cli --list-fonts)'
complete -c glyphloom-cli -l fallback-file -r -F
complete -c glyphloom-cli -s o -l output -r -F
complete -c glyphloom-cli -l charset -x -a '(__glyphloom_cli --list-charsets | string match -r -g "^(\S+)" | tail -n +2)'
complete -c glyphloom-cli -l fnt -x -a 'text xml binary json msdf-json'
complete -c glyphloom-cli -l format -x -a 'rgba alpha'
complete -c glyphloom-cli -l png-type -x -a 'indexed rgba'
complete -c glyphloom-cli -l field -x -a 'sdf psdf msdf mtsdf'
complete -c glyphloom-cli -l chars-file -r -F
complete -c glyphloom-cli -l charset-file -r -F
complete -c glyphloom-cli -l text-file -r -F
complete -c glyphloom-cli -l depfile -r -F
complete -c glyphloom-cli -l fnt-ids -x -a 'unicode bytes'
complete -c glyphloom-cli -l hinting -x -a 'none light normal mono'
complete -c glyphloom-cli -l face-index -l size -l pixels -l dpi -l color -l background -l width -l height -x
complete -c glyphloom-cli -l chars -l ranges -l text -l language -l features -l glyphs -l padding -l spacing -l max-size -l preview -l jobs -l sdf -l gamma -l axis -l instance -l range -l preview-scale -x
complete -c glyphloom-cli -l outline -l outline-color -l shadow -l shadow-color -l channels -x
