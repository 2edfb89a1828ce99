// The example game mode: greets joining players and answers two commands.

function onScriptLoad() {
    print("Example game mode loaded");
}

function onPlayerJoin(player) {
    Message(player.Name + " joined the server");
    MessagePlayer("Welcome! Type /car for a car, /heal to restore your health.", player);
}

function onPlayerCommand(player, command, arguments) {
    if (command == "car") {
        local car = CreateVehicle(90, player.Pos, player.Angle);
        if (car) MessagePlayer("Here is your car.", player);
    } else if (command == "heal") {
        player.Health = 100;
        MessagePlayer("Healed.", player);
    }
}
