/* The game project's own program: its compile line must stay the project's. */
int main(void)
{
    return 0;
}
